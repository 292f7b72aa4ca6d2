# The framework: Debian's JUCE package, with the modules that MARLOCK_JUCE_PATCHES names built
# from patched copies (a patch's file name starts with its module's; a module's patches apply in
# the list's order; README.md says why). Every module is added from one folder of the build,
# MARLOCK_JUCE_MODULES: a patched module there is a copy, every other module a link to
# Debian's. One folder serves them all, so that <juce_core/...> finds the patched headers in
# every unit, the framework's own included; the package is loaded as usual, with
# juce_add_module pointed at that folder.

set(MARLOCK_JUCE_VERSION 7.0.5)
find_path(JUCE_DIR NAMES JUCEConfig.cmake JUCEModuleSupport.cmake
    PATHS ${CMAKE_SYSTEM_PREFIX_PATH}
    PATH_SUFFIXES lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-${MARLOCK_JUCE_VERSION} lib/cmake/JUCE-${MARLOCK_JUCE_VERSION}
    NO_DEFAULT_PATH REQUIRED)

set(MARLOCK_JUCE_MODULES ${CMAKE_BINARY_DIR}/framework/modules)
set(MARLOCK_JUCE_PATCHES
    ${CMAKE_CURRENT_LIST_DIR}/juce_core.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce_core-threads.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce_core-userdirs.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce_core-compare.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce_core-childprocess.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce_events-queued-input.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce_gui_basics-queued-input.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce_gui_basics-filechooser.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce_gui_basics-keys.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce_audio_devices-alsa.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce_audio_devices-midi-names.patch)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MARLOCK_JUCE_PATCHES})

# The patches of the module called name, in their order.
function(marlock_juce_module_patches name out)
    set(found "")
    foreach(p ${MARLOCK_JUCE_PATCHES})
        get_filename_component(file ${p} NAME)
        if(file MATCHES "^${name}(-.*)?\\.patch$")
            list(APPEND found ${p})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# The patched copy of the module called name, in from, made again only when one of its
# patches, their order or a file of the module changed (so that a new configure rebuilds
# nothing).
function(marlock_patched_juce_module name from patches)
    file(GLOB_RECURSE files RELATIVE ${from} ${from}/*)
    list(SORT files)
    set(key "")
    foreach(p ${patches})
        file(SHA256 ${p} sum)
        string(APPEND key "${p}@${sum};")
    endforeach()
    foreach(f ${files})
        file(TIMESTAMP ${from}/${f} t "%s" UTC)
        string(APPEND key ";${f}@${t}")
    endforeach()
    string(SHA256 key "${key}")
    set(stamp ${MARLOCK_JUCE_MODULES}/${name}.stamp)
    if(EXISTS ${stamp})
        file(READ ${stamp} made)
        if(made STREQUAL key AND IS_DIRECTORY ${MARLOCK_JUCE_MODULES}/${name}
           AND NOT IS_SYMLINK ${MARLOCK_JUCE_MODULES}/${name})
            return()
        endif()
    endif()

    message(STATUS "Patching a copy of ${name}")
    file(REMOVE ${stamp})
    if(IS_SYMLINK ${MARLOCK_JUCE_MODULES}/${name})
        file(REMOVE ${MARLOCK_JUCE_MODULES}/${name}) # the link an earlier configure made, not Debian's module
    endif()
    file(REMOVE_RECURSE ${MARLOCK_JUCE_MODULES}/${name})
    file(COPY ${from} DESTINATION ${MARLOCK_JUCE_MODULES})
    find_program(MARLOCK_PATCH_PROGRAM patch REQUIRED)
    foreach(p ${patches})
        execute_process(COMMAND ${MARLOCK_PATCH_PROGRAM} -p1 --batch --forward --no-backup-if-mismatch
                                -d ${MARLOCK_JUCE_MODULES} -i ${p}
                        RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
        if(failed)
            # Half a series is no framework: the next configure starts again from a clean copy.
            file(REMOVE_RECURSE ${MARLOCK_JUCE_MODULES}/${name})
            message(FATAL_ERROR "${p} does not apply to ${from} (after the patches before it):\n${out}")
        endif()
    endforeach()
    file(WRITE ${stamp} "${key}")
endfunction()

include(${JUCE_DIR}/JUCEModuleSupport.cmake) # (guarded: the package's config does not read it again)
function(juce_add_module module_path)
    get_filename_component(name ${module_path} NAME)
    marlock_juce_module_patches(${name} patches)
    if(patches)
        marlock_patched_juce_module(${name} ${module_path} "${patches}")
    elseif(NOT EXISTS ${MARLOCK_JUCE_MODULES}/${name})
        file(MAKE_DIRECTORY ${MARLOCK_JUCE_MODULES})
        file(CREATE_LINK ${module_path} ${MARLOCK_JUCE_MODULES}/${name} SYMBOLIC)
    endif()
    # The framework's own juce_add_module, under the name CMake keeps it by once it is replaced.
    _juce_add_module(${MARLOCK_JUCE_MODULES}/${name} ${ARGN})
endfunction()

find_package(JUCE ${MARLOCK_JUCE_VERSION} EXACT CONFIG REQUIRED)
set(JUCE_MODULES_DIR ${MARLOCK_JUCE_MODULES} CACHE INTERNAL "The path to JUCE modules")
