/* Preloaded by scripts/check-sanitizers: libraries are never unloaded, so that LeakSanitizer can
 * name the library of every allocation it reports. Mesa's drivers and the libraries SDL loads
 * itself are unloaded when a window closes; their leaks would otherwise carry no library name to
 * suppress them by, and look like ours. */
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
