/*
 * Turns a selector with untyped arguments into a typed call on FRApplication and wraps the answer
 * as an object. registerApplicationSelectors gives a class one handler per selector; a handler
 * unpacks its arguments by position with arg and flag, calls the matching virtual method and
 * passes bool and int answers through result. Object answers go back as they are, so none from a
 * cancelled panel stays none.
 */
#pragma once
// The one table of host operations that travel over the connection: each
// selector with the call it stands for. The host registers it on its
// application class; the bridges send the same selectors. Flags come back as
// boolean numbers, panel buttons as integer numbers.

#include "host/FRApplication.h"
#include "platform/core/Class.h"
#include "platform/core/Number.h"

namespace host {

namespace dispatch {

// Checks the count before indexing, so a short argument list gives none instead of a read past its
// end. An object of another type gives none as well.
template<typename T>
Ref<T> arg(platform::Arguments args, size_t i)
{
    return i < args.size() ? platform::cast<T>(args[i]) : Ref<T>();
}

// True needs a Number that is present and true; a missing argument or one of another type counts
// as false.
inline bool flag(platform::Arguments args, size_t i)
{
    auto n = arg<platform::Number>(args, i);
    return n && n->boolValue();
}

// The two overloads keep the kind of answer apart: with the int one alone, true would be promoted
// to 1 and leave as an integer number.
inline Ref<platform::Object> result(bool v) { return platform::Number::withBool(v); }
inline Ref<platform::Object> result(int v) { return platform::Number::withInt(v); }

} // namespace dispatch

// The selectors a script's process may send. cacheDirectory, tmpDirectory
// and addHelpFolder:menuTitle:contextPlugIn: stay inside the host.
inline void registerApplicationSelectors(platform::Class& cls)
{
    using namespace dispatch;
    using platform::Arguments;
    using platform::Array;
    using platform::String;
    auto& app = cls;
    // The pattern for the entries below: one argument per colon, numbered from 0 in selector
    // order.
    app.method<FRApplication>("launchApplication:", [](FRApplication& a, Arguments x) { return result(a.launchApplication(arg<String>(x, 0))); });
    app.method<FRApplication>("deleteFiles:fromDirectory:",
        [](FRApplication& a, Arguments x) { return result(a.deleteFiles_fromDirectory(arg<Array>(x, 0), arg<String>(x, 1))); });
    app.method<FRApplication>("recycleFiles:fromDirectory:",
        [](FRApplication& a, Arguments x) { return result(a.recycleFiles_fromDirectory(arg<Array>(x, 0), arg<String>(x, 1))); });
    app.method<FRApplication>("copyFiles:fromDirectory:toDirectory:", [](FRApplication& a, Arguments x) {
        return result(a.copyFiles_fromDirectory_toDirectory(arg<Array>(x, 0), arg<String>(x, 1), arg<String>(x, 2)));
    });
    app.method<FRApplication>("moveFiles:fromDirectory:toDirectory:", [](FRApplication& a, Arguments x) {
        return result(a.moveFiles_fromDirectory_toDirectory(arg<Array>(x, 0), arg<String>(x, 1), arg<String>(x, 2)));
    });
    app.method<FRApplication>("openURL:", [](FRApplication& a, Arguments x) { return result(a.openURL(arg<String>(x, 0))); });
    app.method<FRApplication>("openFile:withApplication:",
        [](FRApplication& a, Arguments x) { return result(a.openFile_withApplication(arg<String>(x, 0), arg<String>(x, 1))); });
    app.method<FRApplication>("selectFile:rootedAtPath:",
        [](FRApplication& a, Arguments x) { return result(a.selectFile_rootedAtPath(arg<String>(x, 0), arg<String>(x, 1))); });
    // The return type is spelled out because the call gives Ref<String> while the handler answers
    // Ref<Object>.
    app.method<FRApplication>("savePanelInDirectory:fileName:",
        [](FRApplication& a, Arguments x) -> Ref<platform::Object> { return a.savePanelInDirectory_fileName(arg<String>(x, 0), arg<String>(x, 1)); });
    // Arguments 2 to 4 are flags: a sender that gives only directory and types gets all three as
    // false.
    app.method<FRApplication>("openPanelInDirectory:forFileTypes:allowDirectories:allowFiles:allowMultiple:", [](FRApplication& a, Arguments x) {
        return a.openPanelInDirectory_forFileTypes_allowDirectories_allowFiles_allowMultiple(arg<String>(x, 0), arg<Array>(x, 1), flag(x, 2), flag(x, 3), flag(x, 4));
    });
    app.method<FRApplication>("selectPanelWithTitle:andItems:indicesOnly:",
        [](FRApplication& a, Arguments x) { return a.selectPanelWithTitle_andItems_indicesOnly(arg<String>(x, 0), arg<Array>(x, 1), flag(x, 2)); });
    app.method<FRApplication>("promptPanelWithTitle:",
        [](FRApplication& a, Arguments x) -> Ref<platform::Object> { return a.promptPanelWithTitle(arg<String>(x, 0)); });
    // The int overload of result carries the button, so -1 (other) goes back as the number -1.
    // Absent button titles reach the host as none.
    app.method<FRApplication>("alertPanelWithTitle:message:defaultButton:alternateButton:otherButton:", [](FRApplication& a, Arguments x) {
        return result(a.alertPanelWithTitle_message_defaultButton_alternateButton_otherButton(
            arg<String>(x, 0), arg<String>(x, 1), arg<String>(x, 2), arg<String>(x, 3), arg<String>(x, 4)));
    });
    app.method<FRApplication>("infoPanelWithTitle:message:defaultButton:alternateButton:otherButton:", [](FRApplication& a, Arguments x) {
        return result(a.infoPanelWithTitle_message_defaultButton_alternateButton_otherButton(
            arg<String>(x, 0), arg<String>(x, 1), arg<String>(x, 2), arg<String>(x, 3), arg<String>(x, 4)));
    });
}

} // namespace host
