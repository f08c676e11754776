# The VST3 module is built from a copy of the installed juce_audio_plugin_client
# VST3 wrapper, made here at configure time with a few lines of JUCE 7.0.5's
# wrapper changed. The copy follows the installed JUCE: it is made afresh
# whenever the installed files change, and the configure stops if a line a
# change replaces is no longer there, so a JUCE update cannot silently drop a fix.
# Only the files changed are copied; everything else the wrapper includes is the
# installed file under its installed name (a header reachable under two paths
# would be two files to #pragma once, and defined twice).
# Only the VST3 wrapper target uses the copy; the rest of JUCE, compiled once in
# the shared code, is untouched.

set(VELLANOR_JUCE_CLIENT_ORIGINAL "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(VELLANOR_JUCE_CLIENT_COPY "${CMAKE_BINARY_DIR}/juce_patched/juce_audio_plugin_client")
file(MAKE_DIRECTORY "${VELLANOR_JUCE_CLIENT_COPY}/VST3")

# The installed file's text, to be changed by vellanor_juce_replace and
# written by vellanor_juce_write. (One argument per call: C++ is full of
# semicolons, which CMake would split a list of arguments at.)
function(vellanor_juce_read source text_var)
    file(READ "${source}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    set(${text_var} "${text}" PARENT_SCOPE)
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
endfunction()

# Replaces <before>, which must occur in the text exactly once, by <after>.
function(vellanor_juce_replace text_var source before after why)
    set(text "${${text_var}}")
    string(FIND "${text}" "${before}" first)
    string(FIND "${text}" "${before}" last REVERSE)
    if(first EQUAL -1)
        message(FATAL_ERROR "JUCE wrapper patch: the line to change is not in ${source} "
            "(has the installed JUCE changed?):\n${before}\nThe change was: ${why}")
    endif()
    if(NOT first EQUAL last)
        message(FATAL_ERROR "JUCE wrapper patch: the line to change occurs more than once in ${source}:\n${before}")
    endif()
    string(REPLACE "${before}" "${after}" text "${text}")
    set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

# Writes the text, leaving the file untouched when it is already the same.
function(vellanor_juce_write text_var destination)
    file(WRITE "${destination}.new" "${${text_var}}")
    file(COPY_FILE "${destination}.new" "${destination}" ONLY_IF_DIFFERENT)
    file(REMOVE "${destination}.new")
endfunction()

# 1. ClientBufferMapperData::setUpInputChannels copied each input bus's channel
#    mapping, std::vector included, by value in every process call: one heap
#    allocation and free on the audio thread per block. The wrapper includes a
#    copy of that header that takes a reference instead.
set(source "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h")
vellanor_juce_read("${source}" text)
vellanor_juce_replace(text "${source}"
    "const auto mapping = map[busIndex];"
    "const auto& mapping = map[busIndex]; // Vellanor: a reference, not a copy that allocates"
    "the input bus mapping taken by reference")
vellanor_juce_write(text "${VELLANOR_JUCE_CLIENT_COPY}/VST3/juce_VST3Common.h")

# 2. The wrapper includes the header copy above.
# 3. A host block longer than the announced one overran the scratch buffers
#    prepared for the announced size; such blocks now reach the processor in
#    pieces of the prepared size (cmake/juce_wrapper/VST3LongBlocks.inc).
set(source "${VELLANOR_JUCE_CLIENT_ORIGINAL}/VST3/juce_VST3_Wrapper.cpp")
vellanor_juce_read("${source}" text)
string(REGEX REPLACE "#include \"\\.\\./utility/([A-Za-z_]+\\.h)\""
    "#include <juce_audio_plugin_client/utility/\\1> // Vellanor: the installed file" text "${text}")
vellanor_juce_replace(text "${source}"
    "#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h> // Vellanor: the installed file"
    "#include \"juce_LinuxMessageThread.h\" // Vellanor: the patched copy beside this file"
    "the wrapper includes the patched message thread")
vellanor_juce_replace(text "${source}"
    "#include <juce_audio_processors/format_types/juce_VST3Common.h>"
    "#include \"juce_VST3Common.h\" // Vellanor: the patched copy beside this file"
    "the wrapper includes the patched header copy")
vellanor_juce_replace(text "${source}"
    "    template <typename FloatType>\n    void processAudio (Vst::ProcessData& data)\n    {\n        ClientRemappedBuffer<FloatType> remappedBuffer { bufferMapper, data };"
    "    // Vellanor: processAudio splits blocks longer than the prepared size into pieces.\n   #include \"VST3LongBlocks.inc\"\n\n    template <typename FloatType>\n    void processAudioPiece (Vst::ProcessData& data)\n    {\n        ClientRemappedBuffer<FloatType> remappedBuffer { bufferMapper, data };"
    "blocks longer than announced are processed in pieces")
vellanor_juce_replace(text "${source}"
    "        bufferMapper.prepare (bufferSize);\n"
    "        bufferMapper.prepare (bufferSize);\n        prepareLongBlockPieces (bufferSize); // Vellanor: the size of a long block's pieces\n"
    "the piece size follows the prepared block size")
vellanor_juce_write(text "${VELLANOR_JUCE_CLIENT_COPY}/VST3/juce_VST3_Wrapper.cpp")
file(COPY_FILE "${CMAKE_CURRENT_LIST_DIR}/juce_wrapper/VST3LongBlocks.inc"
    "${VELLANOR_JUCE_CLIENT_COPY}/VST3/VST3LongBlocks.inc" ONLY_IF_DIFFERENT)
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_LIST_DIR}/juce_wrapper/VST3LongBlocks.inc")

# 4. The plug-in's message thread opened the X display as soon as the first
#    plug-in instance was created, editor or not: a host with no display (a
#    render farm, a headless export) connected to an X server, or to :0.0 when
#    DISPLAY is empty. JUCE opens the display on first use anyway, so the
#    message thread leaves it to the first editor.
set(source "${VELLANOR_JUCE_CLIENT_ORIGINAL}/utility/juce_LinuxMessageThread.h")
vellanor_juce_read("${source}" text)
vellanor_juce_replace(text "${source}"
    "        XWindowSystem::getInstance();\n"
    "        // Vellanor: the X display is opened by the first editor, not here.\n"
    "the message thread no longer opens the X display")
vellanor_juce_write(text "${VELLANOR_JUCE_CLIENT_COPY}/VST3/juce_LinuxMessageThread.h")

set(source "${VELLANOR_JUCE_CLIENT_ORIGINAL}/juce_audio_plugin_client_VST3.cpp")
vellanor_juce_read("${source}" text)
vellanor_juce_write(text "${VELLANOR_JUCE_CLIENT_COPY}/juce_audio_plugin_client_VST3.cpp")

# The VST3 wrapper target compiles the copy instead of the installed file.
get_target_property(VELLANOR_VST3_WRAPPER_SOURCES juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
set(VELLANOR_VST3_WRAPPER_ORIGINAL "${VELLANOR_JUCE_CLIENT_ORIGINAL}/juce_audio_plugin_client_VST3.cpp")
list(FIND VELLANOR_VST3_WRAPPER_SOURCES "${VELLANOR_VST3_WRAPPER_ORIGINAL}" VELLANOR_VST3_WRAPPER_INDEX)
if(VELLANOR_VST3_WRAPPER_INDEX EQUAL -1)
    message(FATAL_ERROR "JUCE wrapper patch: juce_audio_plugin_client_VST3 does not compile "
        "${VELLANOR_VST3_WRAPPER_ORIGINAL} (its sources: ${VELLANOR_VST3_WRAPPER_SOURCES})")
endif()
list(REMOVE_AT VELLANOR_VST3_WRAPPER_SOURCES ${VELLANOR_VST3_WRAPPER_INDEX})
list(APPEND VELLANOR_VST3_WRAPPER_SOURCES "${VELLANOR_JUCE_CLIENT_COPY}/juce_audio_plugin_client_VST3.cpp")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${VELLANOR_VST3_WRAPPER_SOURCES})
