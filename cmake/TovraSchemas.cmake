# The official NF-e schema package (PL_010 v1.30) the tests validate against.
# It is not part of the repository: it is looked for in the folder named by
# TOVRA_SCHEMAS_DIR (a CMake cache entry, else the environment variable, else
# ../shared/schemas beside the project), relative paths taken from the
# project's root. TOVRA_NFE_SCHEMAS_DIR is the package folder itself.
set(TOVRA_SCHEMAS_DIR "" CACHE PATH "Folder holding the official NF-e schema package nfe-PL_010_V1.30")
if(TOVRA_SCHEMAS_DIR)
  set(tovra_schemas ${TOVRA_SCHEMAS_DIR})
elseif(DEFINED ENV{TOVRA_SCHEMAS_DIR} AND NOT "$ENV{TOVRA_SCHEMAS_DIR}" STREQUAL "")
  set(tovra_schemas $ENV{TOVRA_SCHEMAS_DIR})
else()
  set(tovra_schemas ../shared/schemas)
endif()
get_filename_component(tovra_schemas ${tovra_schemas} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
set(TOVRA_NFE_SCHEMAS_DIR ${tovra_schemas}/nfe-PL_010_V1.30)
# The real-world peer samples in the shared folder beside the project, where
# the tests look for them unless TOVRA_SAMPLES_DIR names another samples
# folder when they run.
cmake_path(SET TOVRA_PEER_FIXTURES_DIR NORMALIZE "${PROJECT_SOURCE_DIR}/../shared/samples/nfe-peer-fixtures")
# Only a warning: the programs and the test doubles still build (scripts/run
# needs no schemas); scripts/test stops at once without them.
if(NOT EXISTS ${TOVRA_NFE_SCHEMAS_DIR}/nfe_v4.00.xsd)
  message(WARNING "the tests need the official NF-e schema package (PL_010 v1.30), looked for in "
                  "${TOVRA_NFE_SCHEMAS_DIR} (TOVRA_SCHEMAS_DIR, default ../shared/schemas)")
endif()
