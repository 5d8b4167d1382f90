// A program the dynamic loader cannot start: the library it links is not
// on its search path (tests/decoder/GoneLibrary.cxx), so it ends with the
// loader's status 127 and message before main, as a decoder does on a system
// without one of its codec libraries.
int grivoGoneLibrary();

int main() { return grivoGoneLibrary(); }
