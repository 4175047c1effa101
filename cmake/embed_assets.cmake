# mq_embed_web_assets(TARGET name): a static library holding the web user interface compressed
# with brotli (see cmake/embed_assets.cpp). When ui/package.json exists the web build runs first
# (`npm run build` in ui/) and ui/dist is embedded; otherwise the shell's placeholder page is.
#
# Both rules declare a stamp file as their OUTPUT and the real files as BYPRODUCTS: Ninja then
# re-runs them only when an input changed, and restat keeps an unchanged table from recompiling.
function(mq_embed_web_assets)
  cmake_parse_arguments(ARG "" "TARGET;PLACEHOLDER" "" ${ARGN})
  set(ui_dir ${CMAKE_SOURCE_DIR}/ui)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/embedded_assets.cpp)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/embedded_assets.stamp)

  add_executable(mq_embed_assets ${CMAKE_SOURCE_DIR}/cmake/embed_assets.cpp)
  target_link_libraries(mq_embed_assets PRIVATE PkgConfig::BROTLIENC)

  if(EXISTS ${ui_dir}/package.json)
    set(dist ${ui_dir}/dist)
    set(web_stamp ${CMAKE_CURRENT_BINARY_DIR}/web_build.stamp)
    file(GLOB_RECURSE web_sources CONFIGURE_DEPENDS
      ${ui_dir}/src/* ${ui_dir}/public/* ${ui_dir}/tools/*)
    file(GLOB web_config CONFIGURE_DEPENDS
      ${ui_dir}/index.html ${ui_dir}/package.json ${ui_dir}/package-lock.json
      ${ui_dir}/vite.config.* ${ui_dir}/tsconfig*.json)
    find_program(NPM npm REQUIRED)
    add_custom_command(
      OUTPUT ${web_stamp}
      COMMAND ${NPM} run --silent build
      COMMAND ${CMAKE_COMMAND} -E touch ${web_stamp}
      WORKING_DIRECTORY ${ui_dir}
      DEPENDS ${web_sources} ${web_config}
      COMMENT "Building the web user interface"
      VERBATIM)
    set(inputs ${web_stamp})
  else()
    set(dist ${ARG_PLACEHOLDER})
    file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${dist}/*)
  endif()

  add_custom_command(
    OUTPUT ${stamp}
    BYPRODUCTS ${generated}
    COMMAND mq_embed_assets ${dist} ${generated} ${stamp}
    DEPENDS mq_embed_assets ${inputs}
    COMMENT "Embedding the web assets"
    VERBATIM)
  add_custom_target(${ARG_TARGET}_files DEPENDS ${stamp})

  # The table is one large file of bytes: batching it with sources would gain nothing.
  set_source_files_properties(${generated} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  add_library(${ARG_TARGET} STATIC ${generated})
  add_dependencies(${ARG_TARGET} ${ARG_TARGET}_files)
  target_include_directories(${ARG_TARGET} PUBLIC ${CMAKE_SOURCE_DIR}/src)
endfunction()
