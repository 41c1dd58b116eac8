// A libwebview.dll that lacks most of its functions, for the window test:
// the program must refuse it, say which function is missing, and open the
// next rung.
extern "C" __declspec(dllexport) void *webview_create(int, void *) {
  return nullptr;
}
