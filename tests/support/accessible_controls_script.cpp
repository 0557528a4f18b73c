/*
 * Holds a Python program as one raw string literal. The program looks up the application by exact
 * name on the AT-SPI desktop, walks its top-level windows depth first, gathers a record per
 * control or named panel, and prints the records after the walks are done. The helpers that read
 * values and labels catch exceptions and return what they have, an empty text or None, since
 * widgets of a live program can vanish in mid-walk. The exit status is 1 when no application
 * matches.
 */
#include "support/accessible_controls_script.h"

namespace sonvela::test {

// Quotes, backslashes and parentheses need no escaping in here, but the closing parenthesis,
// delimiter and quote must not occur inside the program. Indentation is Python syntax, so a C++
// formatter must leave it alone. A hidden node ends its whole branch, a leaf role is reported but
// not entered, and a path longer than 40 steps stops the descent. Whole numbers lose their
// fraction: 5.0 prints as 5, while 2.5 stays 2.5. A window argument that matches no window prints
// nothing and still exits with 0.
const char* const kAccessibleControlsScript = R"py(
import json
import sys

import pyatspi

CONTROLS = {
    "text", "password text", "entry", "combo box", "slider", "spin button", "check box", "radio button",
    "toggle button", "push button", "list", "list box", "table", "tree table", "tree", "status bar",
}
# Their children are rows, cells and menu items, which are not controls of a form.
LEAVES = {"list", "list box", "table", "tree table", "tree", "combo box", "menu bar", "menu"}


def number(value):
    return str(int(value)) if float(value).is_integer() else str(value)


def value_text(node, role):
    try:
        if role == "combo box":
            chosen = node.querySelection().getSelectedChild(0)
            return chosen.name if chosen is not None else ""
        if role in ("slider", "spin button"):
            # What a screen reader says as the value: the text the control gives, else its number.
            for attribute in node.getAttributes() or []:
                if attribute.startswith("valuetext:") and attribute[len("valuetext:"):]:
                    return attribute[len("valuetext:"):]
            return number(node.queryValue().currentValue)
    except Exception:
        return ""
    return ""


def labels_of(node):
    names = []
    try:
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                for i in range(relation.getNTargets()):
                    names.append(relation.getTarget(i).name)
    except Exception:
        pass
    return names


def label_before(node):
    try:
        parent = node.parent
        index = node.getIndexInParent()
        if parent is None or index <= 0:
            return None
        before = parent.getChildAtIndex(index - 1)
        if before is not None and before.getRoleName() == "label":
            return before.name
    except Exception:
        pass
    return None


def walk(node, window, path, out):
    try:
        states = node.getState()
        if not states.contains(pyatspi.STATE_SHOWING):
            return
        role, name = node.getRoleName(), node.name or ""
    except Exception:
        return
    here = path + [f"{role} '{name}'"]
    # A panel with a name is a titled group (a section's box); the others are only layout.
    if role in CONTROLS or (role == "panel" and name):
        out.append({
            "window": window,
            "role": role,
            "name": name,
            "description": node.description or "",
            "value": value_text(node, role),
            "labelled_by": labels_of(node),
            "label_before": label_before(node),
            "focusable": states.contains(pyatspi.STATE_FOCUSABLE),
            "path": " > ".join(here),
        })
    if role in LEAVES or len(here) > 40:
        return
    for i in range(node.childCount):
        try:
            walk(node.getChildAtIndex(i), window, here, out)
        except Exception:
            continue


def main():
    want = sys.argv[1]
    window = sys.argv[2] if len(sys.argv) > 2 else None
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != want:
            continue
        out = []
        for i in range(app.childCount):
            top = app.getChildAtIndex(i)
            if top is None or (window is not None and top.name != window):
                continue
            walk(top, top.name, [], out)
        for control in out:
            print(json.dumps(control))
        return
    print(f"no accessible application named {want}", file=sys.stderr)
    sys.exit(1)


main()
)py";

} // namespace sonvela::test
