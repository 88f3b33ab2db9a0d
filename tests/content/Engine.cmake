# The content engine's tests: glyph tree, layout, record markup, links.
quillora_test(quillora_content_engine_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/GlyphLayoutTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/GlyphTreeTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/LinkTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/MarkupTest.cpp
    LIBS quillora_content quillora_authoring
)

# The tool's dump of records, apart: it links the whole tool.
quillora_test(quillora_content_tool_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ContentTextTest.cpp
    LIBS quillora_tool_commands quillora_authoring
)
