# Warnings, hardening and sanitizer flags shared by every target.

add_compile_options(-Wall -Wextra -Wpedantic)
# GCC 12 at -O3 warns that std::string's own copies may overlap wherever a
# literal is joined to a string ("[" + std::to_string(n)): a false positive
# inside libstdc++ (GCC bug 105329, fixed in GCC 13) that would fail every
# Release build with warnings as errors.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
if(TESSALY_WERROR)
  add_compile_options(-Werror)
endif()

# The checkout's and the build's own directories never reach a binary: a
# failure names its file relative to the source tree, and the debug
# information says ./ and build/ (GCC takes the last map that fits, so a build
# directory inside the checkout is build/ too). Two checkouts in different
# places then build the same bytes.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=./
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/)

# Hardening: the plugin lives in someone else's process.
add_compile_options(-fstack-protector-strong)
# Fortified calls need optimisation, which comes from the build type or, for a
# distribution's build (type None), from its own flags; a level those flags
# already set stays.
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
set(effective_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")
if(effective_flags MATCHES "(^| )-O([1-3sgz]|fast)?( |$)"
   AND NOT effective_flags MATCHES "_FORTIFY_SOURCE"
   AND TESSALY_SANITIZE STREQUAL "")
  add_compile_definitions(_FORTIFY_SOURCE=2)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)

if(NOT TESSALY_SANITIZE STREQUAL "")
  list(JOIN TESSALY_SANITIZE "," sanitizers)
  add_compile_options(-fsanitize=${sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${sanitizers})
endif()

if(TESSALY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TESSALY_FUZZ needs Clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
