// Linked into the programs of the AddressSanitizer and ThreadSanitizer builds only.
//
// The leak checker runs after main returns, when the OpenGL driver (and the other libraries
// that toolkits load at run time) have already been unloaded: what the driver still held then
// shows as leaks whose stacks point into unmapped code, which no suppression can name. Keeping
// every library loaded until the process ends leaves the driver's memory reachable from its
// own globals and the stacks of real leaks readable. (The thread checker, told to ignore the
// calls the driver makes, stops the program when the driver is unloaded.) The program exports
// this definition, so it answers the dlclose calls of every library.
extern "C" int dlclose(void*) {
    return 0;
}
