#!/bin/bash
# The include check on small source trees made for each case: it must fail
# on each kind of include that breaks the layers, name the file, and pass
# the includes that are allowed.
#
# Usage: check-includes-test.sh CHECK_SCRIPT QT_WIDGETS_INCLUDE_DIR
set -u

check=$1
widgets=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# run_case NAME EXPECTED_EXIT EXPECTED_TEXT PATH CONTENT [PATH CONTENT ...]
# Paths are below src/; every tree also has the main window's header.
run_case() {
    local name=$1 expected=$2 text=$3
    shift 3
    local tree="$work/$name"
    mkdir -p "$tree/src/editor"
    echo '#pragma once' >"$tree/src/editor/Frame.h"
    while [ $# -ge 2 ]; do
        mkdir -p "$(dirname "$tree/src/$1")"
        printf '%b\n' "$2" >"$tree/src/$1"
        shift 2
    done
    local output status
    output=$("$check" "$tree/src" "$widgets" 2>&1)
    status=$?
    if [ "$status" -ne "$expected" ]; then
        echo "FAIL $name: exit $status, expected $expected; output: $output"
        failures=$((failures + 1))
    elif [ -n "$text" ] && ! grep -qF -- "$text" <<<"$output"; then
        echo "FAIL $name: the output does not say \"$text\": $output"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

run_case allowed_includes_pass 0 "" \
    print/Preview.cpp '#include "print/PreviewHost.h"\n#include <QDialog>' \
    print/PreviewHost.h '#pragma once\n#include <QFont>' \
    editor/FramePrint.cpp '#include "editor/Frame.h"\n#include <QMainWindow>' \
    search/FindDialog.h '#include <QDialog>' \
    document/Document.cpp '#include <QString>\n#include "lists/InfoList.h"' \
    lists/InfoList.h '#include <string>'
run_case the_preview_including_the_main_window_fails 1 'print/Preview.cpp: includes "editor/Frame.h"' \
    print/Preview.cpp '#include "editor/Frame.h"'
run_case a_relative_include_of_the_main_window_fails 1 'config/Setting.cpp' \
    config/Setting.cpp '#include "../editor/Frame.h"'
run_case a_header_including_the_main_window_fails 1 'search/Dialog.h' \
    search/Dialog.h '#pragma once\n  #  include "editor/Frame.h"'
run_case an_include_in_a_comment_is_none 0 "" \
    print/Preview.cpp '// #include "editor/Frame.h"\n#include <QDialog>'
run_case a_widgets_header_in_the_lists_fails 1 'lists/DataList.h: includes the Qt Widgets header <QWidget>' \
    lists/DataList.h '#include <QWidget>'
run_case a_widgets_header_by_its_module_path_fails 1 'config/Param.cpp' \
    config/Param.cpp '#include <QtWidgets/QLabel>'
run_case a_widgets_header_in_the_toolbox_fails 1 'search/ToolBox.cpp' \
    search/ToolBox.cpp '#include <QApplication>'
run_case a_widgets_header_through_a_project_header_fails 1 \
    'document/Document.cpp: includes the Qt Widgets header <QDialog> through platform/Dialogs.h' \
    document/Document.cpp '#include "platform/Dialogs.h"' \
    platform/Dialogs.h '#pragma once\n#include <QDialog>'
run_case a_header_beside_the_file_is_followed 1 'document/Document.cpp' \
    document/Document.cpp '#include "Blocks.h"' \
    document/Blocks.h '#include "platform/Widget.h"' \
    platform/Widget.h '#include <QWidget>'
run_case headers_that_include_each_other_end_the_walk 0 "" \
    lists/A.h '#include "lists/B.h"' \
    lists/B.h '#include "lists/A.h"\n#include <QString>'

if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
fi
