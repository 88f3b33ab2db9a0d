# The content engine: glyph tree, layout, record markup, links.
target_sources(quillora_content PRIVATE
    # glyph tree and layout
    ${CMAKE_CURRENT_LIST_DIR}/CharacterCache.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Glyph.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GlyphCharacter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GlyphImage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GlyphLRBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GlyphTBBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GlyphWrappableBox.cpp
    # record markup
    ${CMAKE_CURRENT_LIST_DIR}/ContentModel.cpp
    # links
    ${CMAKE_CURRENT_LIST_DIR}/Link.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LinkHandler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PhoneInfo.cpp
)
target_link_libraries(quillora_content PUBLIC quillora_platform_shell)
