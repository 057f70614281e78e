# Warning and sanitizer flags shared by every target of the project.
add_library(quor_warnings INTERFACE)
target_compile_options(quor_warnings INTERFACE -Wall -Wextra)
# GCC 12 at -O3 reports overlapping or out-of-bounds copies, and vectors
# inside an empty std::optional as maybe uninitialized, within the standard
# library's own code, on paths that cannot run; -O2 builds and other
# versions do not, so only that pairing drops the three.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(quor_warnings INTERFACE $<$<CONFIG:Release>:-Wno-restrict
                                                 -Wno-array-bounds -Wno-maybe-uninitialized>)
endif()
if(QUOR_WERROR)
  target_compile_options(quor_warnings INTERFACE -Werror)
endif()

if(QUOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(QUOR_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Adds a shared library of the host layer; every symbol stays visible, since the
# writer, the tool and the tests all link against one copy of the host.
function(quor_add_host_library name)
  cmake_parse_arguments(ARG "" "DIR" "LINK" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  add_library(${name} SHARED ${srcs})
  add_library(Quor::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE quor_warnings)
  # The headers need C++20, so every consumer of the target gets it.
  target_compile_features(${name} PUBLIC cxx_std_20)
endfunction()

# Adds one of the bytecode libraries, NAME, from the sources that follow. They
# are compiled once into the object library NAMEObjects, which the tests link
# directly to reach the internal classes; the shared library NAME is linked
# from the same objects and exports only what its public headers mark.
function(quor_add_bytecode_library name)
  add_library(${name}Objects OBJECT ${ARGN})
  target_include_directories(${name}Objects PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/public>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${name}Objects PUBLIC QuorIR PRIVATE quor_warnings)
  set_target_properties(${name}Objects PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}Objects>)
  add_library(Quor::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/public>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} PUBLIC QuorIR)
  target_compile_features(${name} PUBLIC cxx_std_20)
  # No VERSION/SOVERSION: the soname is exactly lib${name}.so.
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name})
  # Sanitizer runtimes are linked into executables only, so their symbols stay
  # undefined in a sanitized shared library.
  if(NOT QUOR_SANITIZE AND NOT QUOR_TSAN AND NOT QUOR_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
