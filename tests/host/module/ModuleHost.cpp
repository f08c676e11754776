/*
 * Implements a small VST3 host directly on the SDK interfaces. Vst3Module opens the built module
 * with dlopen, runs ModuleEntry and takes its factory. PluginInstance uses that factory to create
 * the audio component and its edit controller, initialises and connects them, and is then driven
 * by prepare, process and release. EventList, ParameterChanges and MemoryStream are host-side
 * objects handed to the plug-in as note events, parameter queues and a state stream; the
 * HostObject template supplies queryInterface for the four interfaces instantiated here. A
 * Vst3Module must outlive every PluginInstance made from it, because the instance's objects run
 * the module's code.
 */
#include "ModuleHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace vellanor::testing
{
std::string moduleFile() { return VELLANOR_VST3_MODULE_FILE; }

// Characters are read as unsigned bytes, so none sign-extends, and the uint32 arithmetic wraps
// modulo 2^32. Example: "a" (97) gives 97, and "ab" gives 31*97+98 = 3105. The mask keeps the
// result in 0..0x7fffffff.
vst::ParamID vst3ParameterId (const std::string& processorParameterId)
{
    // JUCE's String::hashCode over the id's characters, with the top bit cleared
    // for hosts that dislike negative ids.
    std::uint32_t hash = 0;
    for (unsigned char c : processorParameterId)
        hash = 31u * hash + c;
    return hash & 0x7fffffffu;
}

template <typename Interface>
Steinberg::tresult PLUGIN_API HostObject<Interface>::queryInterface (const Steinberg::TUID iid, void** obj)
{
    // The object answers both its own interface and FUnknown with the same pointer. Any other id
    // sets obj to null and returns kNoInterface.
    if (std::memcmp (iid, interfaceId(), sizeof (Steinberg::TUID)) == 0
        || std::memcmp (iid, Steinberg::FUnknown_iid, sizeof (Steinberg::TUID)) == 0)
    {
        *obj = this;
        return Steinberg::kResultOk;
    }

    *obj = nullptr;
    return Steinberg::kNoInterface;
}

// The template's definition lives only in this file, so each interface that a host object uses
// must be listed here or its queryInterface would not link.
template class HostObject<vst::IEventList>;
template class HostObject<vst::IParamValueQueue>;
template class HostObject<vst::IParameterChanges>;
template class HostObject<Steinberg::IBStream>;

//==============================================================================
void EventList::noteOn (int sampleOffset, int pitch, float velocity)
{
    // Value-initialisation leaves every field that is not set here at zero. A noteId of -1 is
    // VST3's value for a note without an id.
    vst::Event e {};
    e.type = vst::Event::kNoteOnEvent;
    e.sampleOffset = sampleOffset;
    e.noteOn.pitch = (Steinberg::int16) pitch;
    e.noteOn.velocity = velocity;
    e.noteOn.noteId = -1;
    events.push_back (e);
}

// Velocity stays at zero from the value-initialisation.
void EventList::noteOff (int sampleOffset, int pitch)
{
    vst::Event e {};
    e.type = vst::Event::kNoteOffEvent;
    e.sampleOffset = sampleOffset;
    e.noteOff.pitch = (Steinberg::int16) pitch;
    e.noteOff.noteId = -1;
    events.push_back (e);
}

// Negative or past-the-end indices return kInvalidArgument instead of reading outside the vector.
Steinberg::tresult PLUGIN_API EventList::getEvent (Steinberg::int32 index, vst::Event& e)
{
    if (index < 0 || (std::size_t) index >= events.size())
        return Steinberg::kInvalidArgument;
    e = events[(std::size_t) index];
    return Steinberg::kResultOk;
}

// The list is read-only to the plug-in: every event it tries to add is refused.
Steinberg::tresult PLUGIN_API EventList::addEvent (vst::Event&) { return Steinberg::kResultFalse; }

//==============================================================================
Steinberg::tresult PLUGIN_API ParameterQueue::getPoint (Steinberg::int32 index, Steinberg::int32& offset, vst::ParamValue& value)
{
    // The bounds check mirrors getEvent; offset and value are left untouched on failure.
    if (index < 0 || (std::size_t) index >= points.size())
        return Steinberg::kInvalidArgument;
    offset = points[(std::size_t) index].first;
    value = points[(std::size_t) index].second;
    return Steinberg::kResultOk;
}

// The pool of queues is sized once here and never resized, so pointers handed out by
// getParameterData stay valid. Each queue reserves room for 16 points.
ParameterChanges::ParameterChanges (std::size_t capacity) : queues (capacity)
{
    for (auto& queue : queues)
        queue.points.reserve (16);
}

// The first used queues hold distinct ids and are searched linearly. A new id takes the next
// unused queue, which discards any points it held before. Example: add(5,0,0.1), add(7,0,0.2),
// add(5,64,0.3) leaves two queues, id 5 with points at 0 and 64 and id 7 with one point.
void ParameterChanges::add (vst::ParamID id, int sampleOffset, double normalisedValue)
{
    auto queue = std::find_if (queues.begin(), queues.begin() + (std::ptrdiff_t) used,
                               [id] (const ParameterQueue& q) { return q.id == id; });

    if (queue == queues.begin() + (std::ptrdiff_t) used)
    {
        queue->id = id;
        queue->points.clear();
        ++used;
    }

    queue->points.emplace_back (sampleOffset, normalisedValue);
}

// Only the first used queues are visible; any other index gives null.
vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (Steinberg::int32 index)
{
    return index >= 0 && (std::size_t) index < used ? &queues[(std::size_t) index] : nullptr;
}

//==============================================================================
Steinberg::tresult PLUGIN_API MemoryStream::read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead)
{
    // The count is clamped to what remains after position. A read at or past the end, which a seek
    // can cause, copies nothing and still returns kResultOk. Example: with 10 bytes, position 8
    // and a request for 4, two bytes are copied and position becomes 10.
    const auto available = bytes.size() - std::min (position, bytes.size());
    const auto count = std::min ((std::size_t) std::max (0, (int) numBytes), available);
    std::memcpy (buffer, bytes.data() + position, count);
    position += count;
    if (numBytesRead != nullptr)
        *numBytesRead = (Steinberg::int32) count;
    return Steinberg::kResultOk;
}

// The buffer grows to cover the write, so a write after a seek past the end leaves the gap
// zero-filled by resize; otherwise bytes are overwritten in place.
Steinberg::tresult PLUGIN_API MemoryStream::write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten)
{
    if (numBytes < 0)
        return Steinberg::kInvalidArgument;
    if (bytes.size() < position + (std::size_t) numBytes)
        bytes.resize (position + (std::size_t) numBytes);
    std::memcpy (bytes.data() + position, buffer, (std::size_t) numBytes);
    position += (std::size_t) numBytes;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return Steinberg::kResultOk;
}

// Any mode other than kIBSeekCur or kIBSeekEnd counts from the start. Example: with size 10 and
// position 4, seek(-2, kIBSeekCur) gives 2. A target before zero is refused, while one past the
// end is accepted.
Steinberg::tresult PLUGIN_API MemoryStream::seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result)
{
    Steinberg::int64 base = 0;
    if (mode == kIBSeekCur)
        base = (Steinberg::int64) position;
    else if (mode == kIBSeekEnd)
        base = (Steinberg::int64) bytes.size();
    if (base + pos < 0)
        return Steinberg::kInvalidArgument;
    position = (std::size_t) (base + pos);
    if (result != nullptr)
        *result = (Steinberg::int64) position;
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API MemoryStream::tell (Steinberg::int64* pos)
{
    if (pos != nullptr)
        *pos = (Steinberg::int64) position;
    return Steinberg::kResultOk;
}

//==============================================================================
Vst3Module::Vst3Module (const std::string& file)
{
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here with dlerror's
    // message. RTLD_LOCAL keeps the module's symbols out of the global namespace.
    handle = dlopen (file.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        const char* message = dlerror();
        loadError = message != nullptr ? message : "dlopen failed";
        return;
    }

    using Entry = bool (*) (void*);
    using GetFactory = Steinberg::IPluginFactory* (*) ();
    auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));

    // ModuleEntry receives the handle and must succeed before the factory is asked for; loadError
    // records which step failed.
    if (entry == nullptr || getFactory == nullptr || ! entry (handle))
    {
        loadError = "the module's entry points are missing or ModuleEntry failed";
        return;
    }

    factory = getFactory();
    if (factory == nullptr)
        loadError = "GetPluginFactory returned no factory";
}

// The factory is released before ModuleExit and dlclose because its code lives in the module.
Vst3Module::~Vst3Module()
{
    if (factory != nullptr)
        factory->release();

    if (handle != nullptr)
    {
        using Exit = bool (*) ();
        if (auto exit = reinterpret_cast<Exit> (dlsym (handle, "ModuleExit")))
            exit();
        dlclose (handle);
    }
}

//==============================================================================
namespace
{
template <typename Interface>
Interface* queryFrom (Steinberg::FUnknown* object, const Steinberg::TUID iid)
{
    // Returns null for a null object or a refused interface. A returned pointer carries the
    // reference that queryInterface took, and the caller must release it.
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (iid, &result) != Steinberg::kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

// Any count other than 1 is given as stereo, so only mono and stereo layouts can be requested.
vst::SpeakerArrangement arrangementFor (int channels)
{
    return channels == 1 ? vst::SpeakerArr::kMono : vst::SpeakerArr::kStereo;
}
} // namespace

PluginInstance::PluginInstance (Vst3Module& module)
{
    auto* factory = module.getFactory();
    if (factory == nullptr)
    {
        instanceError = module.error();
        return;
    }

    // The loop takes the first class in the audio effect category and stops there, whether or not
    // createInstance succeeds.
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info {};
        if (factory->getClassInfo (i, &info) == Steinberg::kResultOk
            && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            void* object = nullptr;
            if (factory->createInstance (info.cid, vst::IComponent_iid, &object) == Steinberg::kResultOk)
                component = static_cast<vst::IComponent*> (object);
            break;
        }
    }

    if (component == nullptr || component->initialize (nullptr) != Steinberg::kResultOk)
    {
        instanceError = "no audio module class could be created";
        return;
    }

    // This pointer is a second reference to the component object, which the destructor releases
    // separately.
    processor = queryFrom<vst::IAudioProcessor> (component, vst::IAudioProcessor_iid);

    Steinberg::TUID controllerId {};
    void* object = nullptr;
    // The controller's class id comes from the component, and the same factory then creates the
    // controller from that id.
    if (component->getControllerClassId (controllerId) == Steinberg::kResultOk
        && factory->createInstance (reinterpret_cast<const char*> (controllerId), vst::IEditController_iid, &object) == Steinberg::kResultOk)
        controller = static_cast<vst::IEditController*> (object);

    if (controller == nullptr || controller->initialize (nullptr) != Steinberg::kResultOk)
    {
        instanceError = "the edit controller could not be created";
        return;
    }

    // The two are connected in both directions so that component and controller can message each
    // other. The destructor disconnects only when both connection points exist.
    componentConnection = queryFrom<vst::IConnectionPoint> (component, vst::IConnectionPoint_iid);
    controllerConnection = queryFrom<vst::IConnectionPoint> (controller, vst::IConnectionPoint_iid);
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
    }
}

// Processing stops first, then set-up is undone in reverse. The order is: disconnect, drop the
// connection references, terminate and release the controller, release the processor reference,
// and finally terminate and release the component.
PluginInstance::~PluginInstance()
{
    release();

    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    for (auto* connection : { componentConnection, controllerConnection })
        if (connection != nullptr)
            connection->release();

    if (controller != nullptr)
    {
        controller->terminate();
        controller->release();
    }

    if (processor != nullptr)
        processor->release();

    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

// Starts from inactive, so prepare may be called again with a new rate or layout. Only the first
// audio bus on each side gets the requested layout; any extra buses keep arrangement 0. The
// plug-in must answer kResultTrue to both the arrangement and the set-up.
bool PluginInstance::prepare (Layout layout, double rate, int maxBlockSize)
{
    release();
    sampleRate = rate;

    std::vector<vst::SpeakerArrangement> ins ((std::size_t) component->getBusCount (vst::kAudio, vst::kInput), 0);
    std::vector<vst::SpeakerArrangement> outs ((std::size_t) component->getBusCount (vst::kAudio, vst::kOutput), 0);
    if (ins.empty() || outs.empty())
        return false;
    ins[0] = arrangementFor (layout.inputChannels);
    outs[0] = arrangementFor (layout.outputChannels);

    if (processor->setBusArrangements (ins.data(), (Steinberg::int32) ins.size(),
                                       outs.data(), (Steinberg::int32) outs.size()) != Steinberg::kResultTrue)
        return false;

    component->activateBus (vst::kAudio, vst::kInput, 0, true);
    component->activateBus (vst::kAudio, vst::kOutput, 0, true);
    // The event bus is activated only when the plug-in has one; it carries the EventList passed to
    // process.
    if (component->getBusCount (vst::kEvent, vst::kInput) > 0)
        component->activateBus (vst::kEvent, vst::kInput, 0, true);

    vst::ProcessSetup setup {};
    setup.processMode = vst::kRealtime;
    setup.symbolicSampleSize = vst::kSample32;
    setup.maxSamplesPerBlock = maxBlockSize;
    setup.sampleRate = rate;

    if (processor->setupProcessing (setup) != Steinberg::kResultTrue)
        return false;

    // Activation comes before processing starts, and release reverses this order. samplePosition
    // resets, so the project time restarts at zero.
    component->setActive (true);
    processor->setProcessing (true);
    active = true;
    samplePosition = 0;
    return true;
}

// Does nothing unless prepare succeeded, so both the destructor and a later prepare can call it
// unconditionally.
void PluginInstance::release()
{
    if (! active)
        return;

    processor->setProcessing (false);
    component->setActive (false);
    active = false;
}

// The caller's channel pointers are wrapped as one input bus and one output bus without copying.
// The context reports a fixed 120 BPM and the block's start position; samplePosition advances only
// after the context is filled. Example: after blocks of 512 and 300 samples, the third block's
// context reads 812. Null events or changes mean none.
Steinberg::tresult PluginInstance::process (std::vector<float*>& inputs, std::vector<float*>& outputs, int numSamples,
                                            EventList* events, ParameterChanges* changes)
{
    vst::AudioBusBuffers inputBus {};
    inputBus.numChannels = (Steinberg::int32) inputs.size();
    inputBus.channelBuffers32 = inputs.data();

    vst::AudioBusBuffers outputBus {};
    outputBus.numChannels = (Steinberg::int32) outputs.size();
    outputBus.channelBuffers32 = outputs.data();

    context = {};
    context.state = vst::ProcessContext::kTempoValid | vst::ProcessContext::kContTimeValid;
    context.sampleRate = sampleRate;
    context.tempo = 120.0;
    context.projectTimeSamples = samplePosition;
    context.continousTimeSamples = samplePosition;

    vst::ProcessData data;
    data.processMode = vst::kRealtime;
    data.symbolicSampleSize = vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = changes;
    data.inputEvents = events;
    data.processContext = &context;

    samplePosition += numSamples;
    return processor->process (data);
}

// An empty result means getState failed, which the headless test treats as no state saved.
std::vector<char> PluginInstance::saveState()
{
    MemoryStream stream;
    if (component->getState (&stream) != Steinberg::kResultOk)
        return {};
    return stream.bytes;
}

// The controller's parameter list is searched linearly by id; info holds the last entry read even
// when the result is false.
bool PluginInstance::getParameterInfo (vst::ParamID id, vst::ParameterInfo& info)
{
    for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
        if (controller->getParameterInfo (i, info) == Steinberg::kResultOk && info.id == id)
            return true;
    return false;
}

Steinberg::tresult PluginInstance::parameterText (vst::ParamID id, double normalisedValue, vst::String128 text)
{
    return controller->getParamStringByValue (id, normalisedValue, text);
}

// Queries the controller's MIDI mapping for bus 0, channel 0, and only kResultTrue counts as
// found. The extra reference from queryFrom is released before returning.
bool PluginInstance::controllerParameter (int controllerNumber, vst::ParamID& id)
{
    auto* mapping = queryFrom<vst::IMidiMapping> (controller, vst::IMidiMapping_iid);
    if (mapping == nullptr)
        return false;
    const bool found = mapping->getMidiControllerAssignment (0, 0, (vst::CtrlNumber) controllerNumber, id) == Steinberg::kResultTrue;
    mapping->release();
    return found;
}
} // namespace vellanor::testing
