// fontconfig (reached through the default font lookup) keeps a few bytes of its parsed
// configuration for the life of the process. That is the library's, not ours.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
