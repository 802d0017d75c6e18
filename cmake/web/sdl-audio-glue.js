// SDL's audio code calls into the program through dynCall, which emscripten links only when
// something asks for it: this empty function asks for it (DEFAULT_LIBRARY_FUNCS_TO_INCLUDE).
mergeInto(LibraryManager.library, {
  handoff_sdl_audio_glue__deps: ['$dynCall'],
  handoff_sdl_audio_glue: function () {},
});
