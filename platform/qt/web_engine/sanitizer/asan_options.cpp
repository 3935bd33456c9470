// The web engine frees some of its own objects through a base of another size, which AddressSanitizer reports in a
// sanitizer build of whatever runs the engine; that code is not ours to check. Without the sanitizer nothing reads
// this.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
