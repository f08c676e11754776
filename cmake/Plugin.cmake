# The plug-in project: one shared-code static library (target Vellanor) that
# compiles JUCE once, wrapped into the VST3 module and the standalone program.
# The tests link the same library through vellanor_shared.

find_package(PkgConfig REQUIRED)
# Debian's JUCE leaves its bundled codecs out; the system's take their place.
pkg_check_modules(VELLANOR_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)

# The VST3 wrapper compiled from a patched copy of JUCE's.
include(${CMAKE_CURRENT_LIST_DIR}/JuceWrapperPatch.cmake)

juce_add_plugin(Vellanor
    PRODUCT_NAME "Vellanor"
    VERSION ${PROJECT_VERSION}
    COMPANY_NAME "Quelmarsh"
    COMPANY_WEBSITE ""
    COMPANY_EMAIL ""
    PLUGIN_MANUFACTURER_CODE Qmsh
    PLUGIN_CODE Vlnr
    FORMATS VST3 Standalone
    VST3_CATEGORIES Fx Reverb
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    NEEDS_CURL TRUE
    NEEDS_WEB_BROWSER FALSE)

file(GLOB VELLANOR_PLUGIN_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/processor/*.cpp
    ${PROJECT_SOURCE_DIR}/editor/*.cpp)
target_sources(Vellanor PRIVATE ${VELLANOR_PLUGIN_SOURCES})
target_include_directories(Vellanor PRIVATE ${PROJECT_SOURCE_DIR})

target_compile_definitions(Vellanor
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
        JUCE_JACK=1
        JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1
        ${VELLANOR_SITE_DEFINITIONS})

target_link_libraries(Vellanor
    PRIVATE
        vellanor_engine
        juce::juce_audio_utils
        juce::juce_dsp
        PkgConfig::VELLANOR_CODECS
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Everything a test or tool needs to use the shared code as the plug-in sees it.
add_library(vellanor_shared INTERFACE)
target_link_libraries(vellanor_shared INTERFACE Vellanor vellanor_engine)
target_include_directories(vellanor_shared INTERFACE
    $<TARGET_PROPERTY:Vellanor,INCLUDE_DIRECTORIES>)
target_compile_definitions(vellanor_shared INTERFACE
    $<TARGET_PROPERTY:Vellanor,COMPILE_DEFINITIONS>)

file(GLOB VELLANOR_JUCE_MODULE_SOURCES ${JUCE_MODULES_DIR}/*/*.cpp)

# Most of the time a source of the shared code takes to compile goes on JUCE's headers: with
# GCC they are parsed once instead. (Clang, which the sanitizer trees use, cannot: its delayed
# template parsing, needed for JUCE 7, loses its reading of the standard library's trait names
# in a precompiled header.) JUCE's own module sources set the headers up themselves and go
# without. The tests and tools have too few sources each to gain from a header of their own.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_precompile_headers(Vellanor PRIVATE $<$<COMPILE_LANGUAGE:CXX>:<juce_audio_utils/juce_audio_utils.h$<ANGLE-R>>)
    set_source_files_properties(${VELLANOR_JUCE_MODULE_SOURCES} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endif()

# A tree that checks only our own audio path's calls builds JUCE's modules without optimisation,
# in a third of the time. (Not the thread sanitizer's tree: its tests time how long closing an
# editor takes, which JUCE's optimisation decides.)
option(VELLANOR_JUCE_UNOPTIMISED "Build JUCE's module sources at -O0" OFF)
if(VELLANOR_JUCE_UNOPTIMISED)
    set_property(SOURCE ${VELLANOR_JUCE_MODULE_SOURCES} APPEND PROPERTY COMPILE_OPTIONS -O0)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/ModuleExports.cmake)
