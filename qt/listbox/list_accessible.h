// What a screen reader sees of a ListBox: a list (role List) named by the
// widget's accessible name, whose children are its rows (role ListItem), each
// named by its text, with the table interface of one column that Qt's own item
// views offer. Qt's interface comes with its list view only; this one holds
// nothing per row but the last few thousand rows a reader has asked for, and
// forgets those when rows come or go. Braille shows the list by its name, a
// label of it.
#pragma once

namespace marrowick {

// Has Qt's accessibility describe every ListBox so; calling again does
// nothing.
void InstallListAccessibility();

}  // namespace marrowick
