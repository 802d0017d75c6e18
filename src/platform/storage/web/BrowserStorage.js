// The browser's save folder: /save is an IndexedDB-backed folder (IDBFS). Its files live in
// memory while the game runs; they are read in from IndexedDB before main() starts, and written
// back after every save and every commit of the analytics outbox (StoreDurability::Written).
// One write at a time; writes that come while one is running are written together right after it.
Module['preRun'] = [].concat(Module['preRun'] || []);
Module['handoffSavesPersist'] = false;
Module['preRun'].push(function () {
  FS.mkdir('/save');
  // Without IndexedDB (some private modes) the folder stays in memory: the game runs, and its
  // saves last for this visit only. IDBFS itself would stop the program there.
  if (typeof indexedDB === 'undefined' || !indexedDB) {
    Module['handoffStorageProblem'] = 'this browser offers no IndexedDB';
    return;
  }
  FS.mount(IDBFS, {}, '/save');
  Module['handoffSavesPersist'] = true;
  addRunDependency('handoff-saves');
  FS.syncfs(true, function (error) {
    // The game starts anyway: with nothing readable it starts a fresh store, and says so.
    if (error) Module['handoffStorageProblem'] = String(error && error.message || error);
    removeRunDependency('handoff-saves');
  });
});

Module['handoffSavesWritten'] = 0;
(function () {
  var writing = false, again = false;
  Module['handoffWriteSaves'] = function () {
    if (!Module['handoffSavesPersist']) return;
    if (writing) { again = true; return; }
    writing = true;
    FS.syncfs(false, function (error) {
      writing = false;
      if (error) err('Saves could not be written to the browser storage: ' + (error.message || error));
      else Module['handoffSavesWritten']++;
      if (again) { again = false; Module['handoffWriteSaves'](); }
    });
  };
  // Whether a write to IndexedDB is running or waits to run.
  Module['handoffSavesBusy'] = function () { return writing || again; };
})();
