// Response bodies of the version manifest -> what the update checker would store.
#include "editor/UpdateManifest.h"

#include <cstdint>
#include <cstdlib>

// Each fuzz input is one response body as the update checker would receive it.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace vellanor;

    const auto result = readManifest (data, size);

    // Refusing a body is always an acceptable outcome, so such inputs pass.
    if (! result.has_value())
        return 0;

    const auto& version = result->version;
    const auto& url = result->url;

    // An accepted manifest that breaks any of the reader's limits aborts, which libFuzzer reports
    // as a crash.
    if (size > maxManifestBytes
        || version.isEmpty() || version.length() > maxManifestVersionLength
        || ! version.containsOnly ("0123456789.") || version == "."
        || url.length() > maxManifestUrlLength
        || ! isSafeDownloadAddress (url))
        std::abort();

    // Called only to exercise the comparison on accepted versions; its answer is not checked.
    isNewerVersion (version);
    return 0;
}
