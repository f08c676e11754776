/* A JACK client for the standalone program's stage: it waits until its ports
 * are patched (from outside, with jack_connect), sends a burst of noise out
 * of "send", records what comes back on "return", and prints the level of the
 * return before, during and after the burst, in dBFS.
 *
 * Usage: jack_probe CLIENT_NAME TIMEOUT_SECONDS
 * Exits 0 after printing "before=... burst=... tail=...", 1 on any failure. */
#include <jack/jack.h>

#include <math.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { settleMs = 300, burstMs = 250, tailMs = 1500 };

static jack_port_t* sendPort;
static jack_port_t* returnPort;
static float* recorded;
static jack_nframes_t totalFrames, burstStart, burstEnd;
static atomic_uint framesDone;
static atomic_int running;
static unsigned noiseState = 12345u;

static float nextNoise (void)
{
    noiseState = noiseState * 1664525u + 1013904223u;
    return ((float) (noiseState >> 8) / 8388608.0f - 1.0f) * 0.25f;
}

static int process (jack_nframes_t frames, void* unused)
{
    (void) unused;
    float* out = jack_port_get_buffer (sendPort, frames);
    const float* in = jack_port_get_buffer (returnPort, frames);

    if (! atomic_load (&running))
    {
        memset (out, 0, frames * sizeof (float));
        return 0;
    }

    jack_nframes_t done = atomic_load (&framesDone);

    for (jack_nframes_t i = 0; i < frames; ++i, ++done)
    {
        out[i] = (done >= burstStart && done < burstEnd) ? nextNoise() : 0.0f;

        if (done < totalFrames)
            recorded[done] = in[i];
    }

    atomic_store (&framesDone, done);
    return 0;
}

static double levelDb (jack_nframes_t from, jack_nframes_t to)
{
    double sum = 0.0;

    for (jack_nframes_t i = from; i < to; ++i)
        sum += (double) recorded[i] * recorded[i];

    const double rms = sqrt (sum / (double) (to - from));
    return rms > 1e-12 ? 20.0 * log10 (rms) : -240.0;
}

static double secondsSince (const struct timespec* start)
{
    struct timespec now;
    clock_gettime (CLOCK_MONOTONIC, &now);
    return (double) (now.tv_sec - start->tv_sec) + (double) (now.tv_nsec - start->tv_nsec) * 1e-9;
}

static int portsConnected (void)
{
    return jack_port_connected (sendPort) && jack_port_connected (returnPort);
}

static int recordingDone (void)
{
    return atomic_load (&framesDone) >= totalFrames;
}

/* Polls until the condition holds; complains and returns 0 if the time runs out first. */
static int waitFor (int (*condition) (void), const struct timespec* start, double timeout, const char* failure)
{
    while (! condition())
    {
        if (secondsSince (start) > timeout)
        {
            fprintf (stderr, "jack_probe: %s\n", failure);
            return 0;
        }

        usleep (10000);
    }

    return 1;
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf (stderr, "usage: %s CLIENT_NAME TIMEOUT_SECONDS\n", argv[0]);
        return 1;
    }

    const double timeout = atof (argv[2]);
    jack_status_t status;
    jack_client_t* client = jack_client_open (argv[1], JackNoStartServer | JackUseExactName, &status);

    if (client == NULL)
    {
        fprintf (stderr, "jack_probe: no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    const jack_nframes_t rate = jack_get_sample_rate (client);
    burstStart = rate * settleMs / 1000;
    burstEnd = burstStart + rate * burstMs / 1000;
    totalFrames = burstEnd + rate * tailMs / 1000;
    recorded = calloc (totalFrames, sizeof (float));

    sendPort = jack_port_register (client, "send", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    returnPort = jack_port_register (client, "return", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

    if (recorded == NULL || sendPort == NULL || returnPort == NULL
        || jack_set_process_callback (client, process, NULL) != 0 || jack_activate (client) != 0)
    {
        fprintf (stderr, "jack_probe: could not set up the client\n");
        jack_client_close (client);
        return 1;
    }

    printf ("ready\n");
    fflush (stdout);

    struct timespec start;
    clock_gettime (CLOCK_MONOTONIC, &start);

    if (! waitFor (portsConnected, &start, timeout, "the ports were never connected"))
    {
        jack_client_close (client);
        return 1;
    }

    atomic_store (&running, 1);

    if (! waitFor (recordingDone, &start, timeout, "the server stopped running the client"))
    {
        jack_client_close (client);
        return 1;
    }

    atomic_store (&running, 0);
    jack_deactivate (client);

    /* The tail is measured from 100 ms after the burst, past any buffering
     * in the round trip, for half a second. */
    const jack_nframes_t tailStart = burstEnd + rate / 10;
    printf ("before=%.1f burst=%.1f tail=%.1f\n",
            levelDb (0, burstStart), levelDb (burstStart, burstEnd), levelDb (tailStart, tailStart + rate / 2));

    jack_client_close (client);
    free (recorded);
    return 0;
}
