// Keeping a writer's log small while readers never stop.
//
// The engine folds its log into the file at a checkpoint and starts it
// afresh only once every frame is folded, which a reader still inside the
// log holds back. With searches running all the time a log left to the
// engine's own folding grows across runs, and a file never shrinks by
// itself. So a writer:
// - folds the log at a commit point once it holds more than a few MB,
//   passively: it copies what no reader needs; when a reader held part of
//   it back, it waits a moment (a little over the host's tick) for the
//   readers to move on, folds the rest and starts the log afresh;
// - lets the engine cut a log that starts afresh back to that size;
// - at close, folds and empties the log, waiting the same moment for a
//   reader still inside it, and gives up when one stays (the next writer's
//   commit points go on); the emptied log and its index stay beside the
//   file for the next run.
// A failed fold loses nothing, as the log still holds every commit; the next
// commit point tries again.
#pragma once

struct keyed_file;

// For a writer's handle, once open: the size limit and the log watch.
void bound_log(keyed_file& file);

// At a commit point, after the file's commit: folds a grown log.
void fold_grown_log(keyed_file& file);

// At a writer's close, after its last commit.
void empty_log_at_close(keyed_file& file);
