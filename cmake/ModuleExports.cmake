# The VST3 module exports its entry points only. The engine is hidden as the
# shared code already is, and a version script keeps everything else linked
# into the module (JUCE, the C++ library's inline templates) out of its
# dynamic symbol table.
set_target_properties(vellanor_engine PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN TRUE)

set(VELLANOR_VST3_EXPORTS "${CMAKE_CURRENT_LIST_DIR}/juce_wrapper/vst3-exports.map")
target_link_options(Vellanor_VST3 PRIVATE "LINKER:--version-script=${VELLANOR_VST3_EXPORTS}")
set_property(TARGET Vellanor_VST3 APPEND PROPERTY LINK_DEPENDS "${VELLANOR_VST3_EXPORTS}")
