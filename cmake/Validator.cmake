# Steinberg's VST3 validator checks the built bundle the way hosts expect it
# to behave. The validator is built on first use into a cache folder (see
# tools/validator/build-validator.sh) and kept there; `make` names one
# outside the clone, shared by the machine's build trees.
set(GRIVO_VALIDATOR_CACHE ${CMAKE_BINARY_DIR}/validator-cache CACHE PATH
  "Folder the VST3 validator is built into once and kept")
set(GRIVO_VALIDATOR_TOOLS ${PROJECT_SOURCE_DIR}/tools/validator)
set(GRIVO_VALIDATED_BUNDLE "$<TARGET_FILE_DIR:GRIVO_VST3>/../..")

add_test(NAME vst3_validator_build
  COMMAND sh ${GRIVO_VALIDATOR_TOOLS}/build-validator.sh ${GRIVO_VALIDATOR_CACHE})
set_tests_properties(vst3_validator_build PROPERTIES
  FIXTURES_SETUP vst3_validator TIMEOUT 1800 RUN_SERIAL TRUE)

# The validator runs 64-bit processing by itself when the plug-in offers it,
# so each set covers both precisions where there are two.
foreach(set normal extensive)
  set(options)
  if(set STREQUAL "extensive")
    set(options -e)
  endif()
  add_test(NAME vst3_validator_${set}
    COMMAND sh ${GRIVO_VALIDATOR_TOOLS}/run-validator.sh ${GRIVO_VALIDATOR_CACHE}/validator
            ${GRIVO_VALIDATED_BUNDLE} ${CMAKE_BINARY_DIR}/validator-logs/${set}.log ${options})
  set_tests_properties(vst3_validator_${set} PROPERTIES
    FIXTURES_REQUIRED vst3_validator TIMEOUT 900)
endforeach()
