#pragma once

// A small VST3 host with no JUCE in it: it loads the built module from disk and
// drives it through the interfaces a host uses, so that everything a call runs
// inside the module, JUCE's wrapper included, is what is measured. Everything
// the module calls back into during process() (event list, parameter queues)
// has its storage made beforehand and allocates nothing.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vellanor::testing
{
namespace vst = Steinberg::Vst;

// The module file inside the built bundle.
std::string moduleFile();

// JUCE's wrapper's VST3 parameter id for a processor parameter id.
vst::ParamID vst3ParameterId (const std::string& processorParameterId);

// Host-side objects the module only sees through their interfaces; they live
// on the host's stack or in its objects, so reference counting is a no-op.
template <typename Interface>
class HostObject : public Interface
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    virtual ~HostObject() = default;

protected:
    virtual const Steinberg::TUID& interfaceId() const = 0;
};

class EventList final : public HostObject<vst::IEventList>
{
public:
    explicit EventList (std::size_t capacity = 256) { events.reserve (capacity); }

    void clear() { events.clear(); }
    void noteOn (int sampleOffset, int pitch, float velocity);
    void noteOff (int sampleOffset, int pitch);

    Steinberg::int32 PLUGIN_API getEventCount() override { return (Steinberg::int32) events.size(); }
    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent (vst::Event& e) override;

private:
    const Steinberg::TUID& interfaceId() const override { return vst::IEventList_iid; }
    std::vector<vst::Event> events;
};

class ParameterQueue final : public HostObject<vst::IParamValueQueue>
{
public:
    vst::ParamID id = 0;
    std::vector<std::pair<Steinberg::int32, vst::ParamValue>> points;

    vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, vst::ParamValue, Steinberg::int32&) override { return Steinberg::kResultFalse; }

private:
    const Steinberg::TUID& interfaceId() const override { return vst::IParamValueQueue_iid; }
};

class ParameterChanges final : public HostObject<vst::IParameterChanges>
{
public:
    explicit ParameterChanges (std::size_t capacity = 64);

    void clear() { used = 0; }
    // One point at sampleOffset; points of one id go into one queue.
    void add (vst::ParamID id, int sampleOffset, double normalisedValue);

    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) used; }
    vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    vst::IParamValueQueue* PLUGIN_API addParameterData (const vst::ParamID&, Steinberg::int32&) override { return nullptr; }

private:
    const Steinberg::TUID& interfaceId() const override { return vst::IParameterChanges_iid; }
    std::vector<ParameterQueue> queues;
    std::size_t used = 0;
};

class MemoryStream final : public HostObject<Steinberg::IBStream>
{
public:
    std::vector<char> bytes;

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

private:
    const Steinberg::TUID& interfaceId() const override { return Steinberg::IBStream_iid; }
    std::size_t position = 0;
};

// The loaded module: ModuleEntry on load, ModuleExit and dlclose on destruction.
class Vst3Module
{
public:
    explicit Vst3Module (const std::string& file);
    ~Vst3Module();
    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

    bool isLoaded() const { return factory != nullptr; }
    const std::string& error() const { return loadError; }
    Steinberg::IPluginFactory* getFactory() const { return factory; }

private:
    void* handle = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    std::string loadError;
};

struct Layout
{
    int inputChannels = 2;
    int outputChannels = 2;
};

// One instance of the plug-in, its component and controller connected as a
// host connects them, set up for processing.
class PluginInstance
{
public:
    explicit PluginInstance (Vst3Module& module);
    ~PluginInstance();
    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    bool isValid() const { return component != nullptr && processor != nullptr && controller != nullptr; }
    const std::string& error() const { return instanceError; }

    // Bus layout, setupProcessing, activation; false if the plug-in refuses.
    bool prepare (Layout layout, double sampleRate, int maxBlockSize);
    void release();

    // One process call over the host's channel buffers, each at least numSamples long.
    Steinberg::tresult process (std::vector<float*>& inputs, std::vector<float*>& outputs, int numSamples,
                                EventList* events = nullptr, ParameterChanges* changes = nullptr);

    std::vector<char> saveState();
    // The controller's editor view, not attached to any window; null if none.
    Steinberg::IPlugView* createEditorView() { return controller->createView (vst::ViewType::kEditor); }
    bool getParameterInfo (vst::ParamID id, vst::ParameterInfo& info);
    Steinberg::tresult parameterText (vst::ParamID id, double normalisedValue, vst::String128 text);
    // The parameter JUCE's wrapper maps a MIDI controller to.
    bool controllerParameter (int controllerNumber, vst::ParamID& id);

private:
    vst::IComponent* component = nullptr;
    vst::IAudioProcessor* processor = nullptr;
    vst::IEditController* controller = nullptr;
    vst::IConnectionPoint* componentConnection = nullptr;
    vst::IConnectionPoint* controllerConnection = nullptr;
    bool active = false;
    std::string instanceError;

    vst::ProcessContext context {};
    Steinberg::int64 samplePosition = 0;
    double sampleRate = 48000.0;
};
} // namespace vellanor::testing
