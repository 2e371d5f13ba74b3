# castelon_warning_options(<target>)
# With CASTELON_WERROR (set by .ci/run) a warning in our own code of src/ fails the build, so the count
# of warnings stays at zero. Tests, benchmarks, fuzz targets and tools keep warnings as warnings.
function(castelon_warning_options target)
  if(CASTELON_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# castelon_library(<folder> [DEPS <folder>...] [LIBS <target>...])
# Builds every .cpp under src/<folder> into the static library castelon_<folder>. Only the two
# folders at the bottom, platform and core, are libraries of their own: they reach nothing above.
# New files are picked up on the next configure (CONFIGURE_DEPENDS).
function(castelon_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  add_library(castelon_${folder} STATIC ${sources})
  target_include_directories(castelon_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  castelon_warning_options(castelon_${folder})
  foreach(dep ${ARG_DEPS})
    target_link_libraries(castelon_${folder} PUBLIC castelon_${dep})
  endforeach()
  if(ARG_LIBS)
    target_link_libraries(castelon_${folder} PUBLIC ${ARG_LIBS})
  endif()
endfunction()

# castelon_game_folder(<folder> [LIBS <target>...])
# Compiles every .cpp under src/<folder> as the object library castelon_<folder>, one part of the
# game library (castelon_game_library below). LIBS are outside libraries the folder calls.
function(castelon_game_folder folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  add_library(castelon_${folder} OBJECT ${sources})
  target_include_directories(castelon_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  castelon_warning_options(castelon_${folder})
  target_link_libraries(castelon_${folder} PUBLIC castelon_core castelon_platform ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY CASTELON_GAME_FOLDERS ${folder})
  set_property(GLOBAL APPEND PROPERTY CASTELON_GAME_LIBS ${ARG_LIBS})
endfunction()

# castelon_game_library()
# Archives every game folder's objects as the one static library castelon_game. Above core, a
# folder still reaches folders above it through the running game's door and the units that the
# effects make and hurt (scripts/upward-includes.txt lists each such way), so
# the calls between them go both ways: one archive lets the linker resolve them in any order,
# where separate libraries needed repeated passes. The order the folders may include each other in
# is kept by scripts/check-includes.py, not by the link.
function(castelon_game_library)
  get_property(folders GLOBAL PROPERTY CASTELON_GAME_FOLDERS)
  get_property(libs GLOBAL PROPERTY CASTELON_GAME_LIBS)
  add_library(castelon_game STATIC)
  foreach(folder ${folders})
    target_sources(castelon_game PRIVATE $<TARGET_OBJECTS:castelon_${folder}>)
  endforeach()
  target_include_directories(castelon_game PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(castelon_game PUBLIC castelon_core castelon_platform ${libs})
endfunction()

# castelon_link_target(<folder> <variable>)
# The library a test of src/<folder> links: the game library for a game folder.
function(castelon_link_target folder variable)
  get_property(folders GLOBAL PROPERTY CASTELON_GAME_FOLDERS)
  if(folder IN_LIST folders)
    set(${variable} castelon_game PARENT_SCOPE)
  else()
    set(${variable} castelon_${folder} PARENT_SCOPE)
  endif()
endfunction()

# castelon_tests(<folder> [LIBS <target>...])
# One GoogleTest executable per folder of tests/, linked against castelon_<folder> and the shared
# test set-ups (castelon_test_support).
# Test code only drives the libraries and checks their answers: compiled unoptimised it builds in
# half the time, while the libraries under test keep the build type's optimisation.
function(castelon_test_code_options target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

function(castelon_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${folder} ${sources})
  target_include_directories(test_${folder} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  castelon_link_target(${folder} library)
  target_link_libraries(test_${folder} PRIVATE ${library} castelon_test_support ${ARG_LIBS} castelon_test_main GTest::gtest
                        GTest::gmock)
  castelon_test_code_options(test_${folder})
  if(TARGET sample_data)
    add_dependencies(test_${folder} sample_data)
  endif()
  castelon_discover_suites(test_${folder} ENVIRONMENT "CASTELON_DATA=${CMAKE_BINARY_DIR}/Data")
endfunction()
