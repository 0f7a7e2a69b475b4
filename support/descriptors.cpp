// Reading a playing script's descriptor and writing a run's parameters, through the
// host's reader and writer tables; the module's callback does the key-by-key work.
#include "boundary/result_codes.h"
#include "boundary/support.h"

extern "C" {

void UtilReadDescriptors(void* globals, ScriptingParams* scripting, void*,
                         DescriptorCallback callback, int16_t* result) {
    *result = resultOK;
    if (!scripting || !scripting->descriptor || !callback) return;  // nothing to play
    DescriptorReader* reader = scripting->reader;
    if (!reader || !reader->openReader || !reader->closeReader) return;

    DescriptorToken token = reader->openReader(scripting->descriptor);
    if (!token) {
        *result = resultOutOfMemory;
        return;
    }
    callback(globals, scripting, &token, result);
    const int16_t closed = reader->closeReader(token);
    if (*result == resultOK) *result = closed;
}

void UtilWriteDescriptors(void* globals, ScriptingParams* scripting, void*,
                          DescriptorCallback callback, int16_t* result) {
    *result = resultOK;
    if (!scripting || !callback) return;
    DescriptorWriter* writer = scripting->writer;
    if (!writer || !writer->openWriter || !writer->closeWriter) return;

    DescriptorToken token = writer->openWriter();
    if (!token) {
        *result = resultOutOfMemory;
        return;
    }
    callback(globals, scripting, &token, result);
    Descriptor recorded = nullptr;
    const int16_t closed = writer->closeWriter(token, &recorded);
    if (*result == resultOK) *result = closed;
    // The host owns the recorded descriptor from here on.
    scripting->descriptor = recorded;
}

}  // extern "C"
