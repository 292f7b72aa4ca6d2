# The framework: Debian's JUCE package, with its juce_core module built from a patched copy
# (the patches of MARLOCK_JUCE_PATCHES, in that order; README.md says why). Every module is
# added from one folder of the build, MARLOCK_JUCE_MODULES: juce_core there is the patched
# copy, every other module a link to Debian's. One folder serves them all, so that
# <juce_core/...> finds the patched headers in every unit, the framework's own included; the
# package is loaded as usual, with juce_add_module pointed at that folder.

set(MARLOCK_JUCE_VERSION 7.0.5)
find_path(JUCE_DIR NAMES JUCEConfig.cmake JUCEModuleSupport.cmake
    PATHS ${CMAKE_SYSTEM_PREFIX_PATH}
    PATH_SUFFIXES lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-${MARLOCK_JUCE_VERSION} lib/cmake/JUCE-${MARLOCK_JUCE_VERSION}
    NO_DEFAULT_PATH REQUIRED)

set(MARLOCK_JUCE_MODULES ${CMAKE_BINARY_DIR}/framework/modules)
set(MARLOCK_JUCE_PATCHES
    ${CMAKE_CURRENT_LIST_DIR}/juce_core.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce_core-threads.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce_core-userdirs.patch)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MARLOCK_JUCE_PATCHES})

# The patched copy of the juce_core module in from, made again only when a patch, their order
# or a file of the module changed (so that a new configure rebuilds nothing).
function(marlock_patched_juce_core from)
    file(GLOB_RECURSE files RELATIVE ${from} ${from}/*)
    list(SORT files)
    set(key "")
    foreach(p ${MARLOCK_JUCE_PATCHES})
        file(SHA256 ${p} sum)
        string(APPEND key "${p}@${sum};")
    endforeach()
    foreach(f ${files})
        file(TIMESTAMP ${from}/${f} t "%s" UTC)
        string(APPEND key ";${f}@${t}")
    endforeach()
    string(SHA256 key "${key}")
    set(stamp ${MARLOCK_JUCE_MODULES}/juce_core.stamp)
    if(EXISTS ${stamp})
        file(READ ${stamp} made)
        if(made STREQUAL key AND IS_DIRECTORY ${MARLOCK_JUCE_MODULES}/juce_core)
            return()
        endif()
    endif()

    message(STATUS "Patching a copy of juce_core")
    file(REMOVE ${stamp})
    file(REMOVE_RECURSE ${MARLOCK_JUCE_MODULES}/juce_core)
    file(COPY ${from} DESTINATION ${MARLOCK_JUCE_MODULES})
    find_program(MARLOCK_PATCH_PROGRAM patch REQUIRED)
    foreach(p ${MARLOCK_JUCE_PATCHES})
        execute_process(COMMAND ${MARLOCK_PATCH_PROGRAM} -p1 --batch --forward --no-backup-if-mismatch
                                -d ${MARLOCK_JUCE_MODULES} -i ${p}
                        RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
        if(failed)
            # Half a series is no framework: the next configure starts again from a clean copy.
            file(REMOVE_RECURSE ${MARLOCK_JUCE_MODULES}/juce_core)
            message(FATAL_ERROR "${p} does not apply to ${from} (after the patches before it):\n${out}")
        endif()
    endforeach()
    file(WRITE ${stamp} "${key}")
endfunction()

include(${JUCE_DIR}/JUCEModuleSupport.cmake) # (guarded: the package's config does not read it again)
function(juce_add_module module_path)
    get_filename_component(name ${module_path} NAME)
    if(name STREQUAL "juce_core")
        marlock_patched_juce_core(${module_path})
    elseif(NOT EXISTS ${MARLOCK_JUCE_MODULES}/${name})
        file(MAKE_DIRECTORY ${MARLOCK_JUCE_MODULES})
        file(CREATE_LINK ${module_path} ${MARLOCK_JUCE_MODULES}/${name} SYMBOLIC)
    endif()
    # The framework's own juce_add_module, under the name CMake keeps it by once it is replaced.
    _juce_add_module(${MARLOCK_JUCE_MODULES}/${name} ${ARGN})
endfunction()

find_package(JUCE ${MARLOCK_JUCE_VERSION} EXACT CONFIG REQUIRED)
set(JUCE_MODULES_DIR ${MARLOCK_JUCE_MODULES} CACHE INTERNAL "The path to JUCE modules")
