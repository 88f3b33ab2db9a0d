# Warnings and sanitizers for the project's own targets; libraries found on
# the system are included as SYSTEM so their warnings stay theirs.
add_library(quillora_options INTERFACE)
target_compile_options(quillora_options INTERFACE -Wall -Wextra)
if(QUILLORA_WERROR)
    target_compile_options(quillora_options INTERFACE -Werror)
endif()
target_include_directories(quillora_options INTERFACE ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)

if(QUILLORA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(QUILLORA_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
