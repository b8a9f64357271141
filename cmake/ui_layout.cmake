# Turns the stored layout (Unit1.ui, which the Qt window loads through uic)
# into a C++ table for the Win32 window, so that both windows are laid out
# from the one file: cmake -DINPUT=Unit1.ui -DOUTPUT=unit1_layout.inc -P ui_layout.cmake
# The file is ours and has one shape: a form with properties, then its child
# widgets, each without children of its own. A value missing is a mistake in
# the layout, so it stops the build.
file(READ "${INPUT}" ui)

function(unescape_xml text out)
  string(REPLACE "&lt;" "<" text "${text}")
  string(REPLACE "&gt;" ">" text "${text}")
  string(REPLACE "&quot;" "\"" text "${text}")
  string(REPLACE "&apos;" "'" text "${text}")
  string(REPLACE "&amp;" "&" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A C++ string literal (UTF-8) for `text`.
function(cxx_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# required_match(<regex> <text> <what> <out>): the first group of the match.
function(required_match regex text what out)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${INPUT}: ${what} is missing")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

function(optional_string property text out)
  if(text MATCHES "<property name=\"${property}\"[^>]*>[ \t\r\n]*<string[^>]*>([^<]*)</string>")
    unescape_xml("${CMAKE_MATCH_1}" value)
    cxx_string("${value}" literal)
    set(${out} "${literal}" PARENT_SCOPE)
  else()
    set(${out} "\"\"" PARENT_SCOPE)
  endif()
endfunction()

function(geometry text what out)
  set(number "(-?[0-9]+)")
  set(space "[ \t\r\n]*")
  if(NOT text MATCHES
     "<property name=\"geometry\">${space}<rect>${space}<x>${number}</x>${space}<y>${number}</y>${space}<width>${number}</width>${space}<height>${number}</height>")
    message(FATAL_ERROR "${INPUT}: the geometry of ${what} is missing")
  endif()
  set(${out} "{${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}, ${CMAKE_MATCH_4}}" PARENT_SCOPE)
endfunction()

function(number_property property text what out)
  required_match("<property name=\"${property}\"[^>]*>[ \t\r\n]*<number>([0-9]+)</number>"
                 "${text}" "${property} of ${what}" value)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(font_family text what out)
  required_match("<family>([^<]*)</family>" "${text}" "the font of ${what}" family)
  unescape_xml("${family}" family)
  cxx_string("${family}" literal)
  set(${out} "${literal}" PARENT_SCOPE)
endfunction()

# The form: what comes before its first child widget.
required_match("<widget class=\"[A-Za-z]+\" name=\"([A-Za-z0-9_]+)\">" "${ui}" "the form" form_name)
string(FIND "${ui}" "<widget class=\"QWidget\" name=\"${form_name}\">" form_start)
math(EXPR form_start "${form_start} + 10")
string(SUBSTRING "${ui}" ${form_start} -1 rest)
string(FIND "${rest}" "<widget " first_child)
string(SUBSTRING "${rest}" 0 ${first_child} form)

geometry("${form}" "the form" form_geometry)
required_match("<property name=\"framePosition\"[^>]*>[ \t\r\n]*<point>[ \t\r\n]*<x>(-?[0-9]+)</x>"
               "${form}" "framePosition" frame_x)
required_match("<property name=\"framePosition\"[^>]*>[ \t\r\n]*<point>[ \t\r\n]*<x>-?[0-9]+</x>[ \t\r\n]*<y>(-?[0-9]+)</y>"
               "${form}" "framePosition" frame_y)
optional_string(windowTitle "${form}" caption)
font_family("${form}" "the form" form_font)
number_property(fontHeight "${form}" "the form" form_font_height)
number_property(textHeight "${form}" "the form" form_text_height)

# The children, in the order the tab stops list them.
string(REGEX MATCHALL "<tabstop>[A-Za-z0-9_]+</tabstop>" tabstops "${ui}")
set(controls "")
foreach(tabstop IN LISTS tabstops)
  string(REGEX REPLACE "</?tabstop>" "" name "${tabstop}")
  string(FIND "${ui}" "name=\"${name}\">" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${INPUT}: tab stop ${name} names no widget")
  endif()
  string(SUBSTRING "${ui}" ${start} -1 widget)
  string(FIND "${widget}" "</widget>" end)
  string(SUBSTRING "${widget}" 0 ${end} widget)
  geometry("${widget}" "${name}" widget_geometry)
  optional_string(text "${widget}" text)
  optional_string(accessibleName "${widget}" accessible_name)
  if(widget MATCHES "<family>")
    font_family("${widget}" "${name}" family)
    number_property(fontHeight "${widget}" "${name}" font_height)
  else()
    set(family "nullptr")
    set(font_height 0)
  endif()
  string(APPEND controls
    "    {\"${name}\", ${widget_geometry}, ${text}, ${accessible_name}, ${family}, ${font_height}},\n")
endforeach()
list(LENGTH tabstops count)

get_filename_component(input_name "${INPUT}" NAME)
set(content "// Made from ${input_name} by cmake/ui_layout.cmake: edit that file, not this one.
inline constexpr StoredForm kStored${form_name}{
    ${form_geometry},
    {${frame_x}, ${frame_y}},
    ${caption},
    ${form_font},
    ${form_font_height},
    ${form_text_height},
    {{
${controls}    }},
};
")
# Written only when it changes, so that a touched layout that says the same
# rebuilds nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
