// Marks, with which a test outside the process waits until the program has taken
// in everything it was sent, instead of sleeping a while. The test posts the
// registered message kTraceMarkMessage (wParam: a number N of its own) to the
// message-only window of class kTraceMarksClass, and "mark N PID" (PID: this
// process) is appended to the service trace (host/session/service_trace.h) once the
// thread has handled everything that came before it: the display's input, the
// messages that brought and the paints they asked for. A loop that only looks at
// the queue (a drag that follows the pointer) has taken it in once it has come
// round again after the input; the test posts the mark again while it waits, for
// such a loop to see.
#pragma once

inline constexpr const char* kTraceMarkMessage = "WavelleTraceMark";
inline constexpr const char* kTraceMarksClass = "WavelleTraceMarks";

// Makes the calling thread answer marks while the trace is on (its window lives as
// long as the thread). False when the trace is off or the window cannot be made.
bool TraceMarksOnThisThread();
