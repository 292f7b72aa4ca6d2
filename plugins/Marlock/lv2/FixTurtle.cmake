# Mends the description the framework writes into the LV2 bundle, so that it validates
# (lv2_validate) and hosts read it as meant. Run as: cmake -DBUNDLE=<marlock.lv2> -P FixTurtle.cmake
# Every step is idempotent; a description the steps no longer fit stops the build.
cmake_minimum_required(VERSION 3.22)
if(NOT IS_DIRECTORY "${BUNDLE}")
    message(FATAL_ERROR "no LV2 bundle at '${BUNDLE}'")
endif()

# dsp.ttl: a choice is an integer property whose scale points name the choices
# (lv2:enumeration is a port property, parameters are not ports); the plug-in is a doap:Project.
file(READ "${BUNDLE}/dsp.ttl" dsp)
string(REGEX REPLACE
    "rdfs:range atom:Float ;\n(\tlv2:default [^\n]*\n\tlv2:minimum [^\n]*\n\tlv2:maximum [^\n]*\n)\tlv2:portProperty lv2:enumeration ;\n"
    "rdfs:range atom:Int ;\n\\1" dsp "${dsp}")

# The framework writes scale point values normalised to 0..1; a choice's value is its index.
set(mended "")
while(TRUE)
    string(FIND "${dsp}" "\tlv2:scalePoint " at)
    if(at EQUAL -1)
        break()
    endif()
    string(SUBSTRING "${dsp}" 0 ${at} head)
    string(SUBSTRING "${dsp}" ${at} -1 dsp)
    string(FIND "${dsp}" " .\n" end)
    string(SUBSTRING "${dsp}" 0 ${end} points)
    string(SUBSTRING "${dsp}" ${end} -1 dsp)
    set(mended "${mended}${head}")
    set(index 0)
    while(TRUE)
        string(FIND "${points}" "rdf:value " v)
        if(v EQUAL -1)
            break()
        endif()
        math(EXPR v "${v} + 10")
        string(SUBSTRING "${points}" 0 ${v} before)
        string(SUBSTRING "${points}" ${v} -1 points)
        string(FIND "${points}" " ;" stop)
        string(SUBSTRING "${points}" ${stop} -1 points)
        set(mended "${mended}${before}${index}")
        math(EXPR index "${index} + 1")
    endwhile()
    set(mended "${mended}${points}")
endwhile()
set(dsp "${mended}${dsp}")
# An amp simulator, so that hosts file it under that category.
string(REGEX REPLACE "\ta lv2:Plugin (, doap:Project )?;\n\tdoap:name"
    "\ta lv2:Plugin , lv2:SimulatorPlugin , doap:Project ;\n\tdoap:name" dsp "${dsp}")

# Levels are in dB and the tuner's reference pitch is a whole number of Hz.
string(REGEX REPLACE
    "(plug:(input|output|rackInput|rackOutput)\n\ta lv2:Parameter ;\n\trdfs:label [^\n]*\n\trdfs:range atom:Float ;\n)(\tlv2:default )"
    "\\1\tunits:unit units:db ;\n\\3" dsp "${dsp}")
string(REGEX REPLACE
    "(plug:tuneRef\n\ta lv2:Parameter ;\n\trdfs:label [^\n]*\n)\trdfs:range atom:Float ;\n(\tlv2:default )"
    "\\1\trdfs:range atom:Int ;\n\tunits:unit units:hz ;\n\\2" dsp "${dsp}")

# The plug-in copes without the host's options and block-length bound (lv2/Lv2Options.h).
string(REPLACE
    "\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ;\n\tlv2:extensionData\n\t\tstate:interface ;\n\tlv2:requiredFeature\n\t\turid:map ,\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n"
    "\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ,\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n\tlv2:extensionData\n\t\tstate:interface ;\n\tlv2:requiredFeature\n\t\turid:map ;\n"
    dsp "${dsp}")

# The maker has no mailbox to give; an empty one would be the description file itself.
string(REPLACE "\t\tfoaf:mbox <> ;\n" "" dsp "${dsp}")

string(REGEX MATCHALL "\tunits:unit units:db " levels "${dsp}")
list(LENGTH levels levelCount)
if(dsp MATCHES "lv2:enumeration" OR NOT dsp MATCHES "a lv2:Plugin , lv2:SimulatorPlugin , doap:Project ;"
   OR NOT levelCount EQUAL 4 OR NOT dsp MATCHES "plug:tuneRef\n[^.]*atom:Int ;\n\tunits:unit units:hz ;"
   OR NOT dsp MATCHES "\tlv2:requiredFeature\n\t\turid:map ;\n" OR dsp MATCHES "foaf:mbox <>")
    message(FATAL_ERROR "${BUNDLE}/dsp.ttl: unexpected layout, not mended")
endif()
file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

# manifest.ttl: the single program has no name; a nameless preset is no preset.
file(READ "${BUNDLE}/manifest.ttl" manifest)
string(REGEX REPLACE
    "<[^>\n]*>\n\ta pset:Preset ;\n\tlv2:appliesTo [^\n]*\n\trdfs:label \"\" ;\n\tstate:state [^\n]*\n\n?"
    "" manifest "${manifest}")
if(manifest MATCHES "rdfs:label \"\"")
    message(FATAL_ERROR "${BUNDLE}/manifest.ttl: unexpected layout, not mended")
endif()
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")

# ui.ttl: ui:noUserResize is a feature, not extension data; opts:interface is extension
# data (listed there already), not a feature.
if(EXISTS "${BUNDLE}/ui.ttl")
    file(READ "${BUNDLE}/ui.ttl" ui)
    string(REGEX REPLACE "(lv2:extensionData\n(\t\t[^\n]*,\n)*)\t\tui:noUserResize ,\n" "\\1" ui "${ui}")
    string(REPLACE "\t\topts:interface ,\n\t\topts:options ;" "\t\topts:options ;" ui "${ui}")
    file(WRITE "${BUNDLE}/ui.ttl" "${ui}")
endif()
