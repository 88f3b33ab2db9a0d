# The content engine's tests: glyph tree, layout, record markup, links.
quillora_test(quillora_content_engine_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/GlyphLayoutTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/GlyphTreeTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/LinkTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/MarkupTest.cpp
    LIBS quillora_content quillora_authoring quillora_tool_commands
)
