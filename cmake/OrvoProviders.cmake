# Provider plug-ins: orvo_add_provider(<key> <source>...) builds the sources
# (in core/providers/<key>/) into the module library lib<key>provider.so,
# linked to the core library, in <build>/lib/orvo/providers and installed
# in <prefix>/lib/orvo/providers, where the provider registry loads it.
# Add the provider's own libraries with
#   target_link_libraries(orvo_provider_<key> PRIVATE ...)
function(orvo_add_provider key)
  set(target orvo_provider_${key})
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${key}provider
    AUTOMOC ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/orvo/providers
    INSTALL_RPATH "$ORIGIN/../..")
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  target_link_libraries(${target} PRIVATE orvo_core)
  if(ORVO_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORVO_UNITY_BATCH_SIZE})
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/orvo/providers)
endfunction()
