#pragma once
// orlun_tags: reads and writes the tags and embedded pictures of MPEG, FLAC, Ogg Vorbis,
// Ogg Opus, MP4 and WAV files, choosing the format by the file name's extension.
//
// Threads: every function may be called from any thread, also at the same time on different
// files; the library takes no locks and keeps no state between calls apart from its constant
// key tables and its one process-wide RIFF INFO string handler. No function throws.
//
// Answers of ot_read and ot_write are NUL-terminated UTF-8 JSON texts without white space:
//   success of ot_write:  {"ok":true}
//   success of ot_read:   {"ok":true,"format":F,["id3":3|4,]"info":B,"fields":{...},"pics":[...]}
//   any failure:          {"ok":false,"err":CODE,"msg":TEXT}
// with CODE one of "format", "open", "readonly", "save", "exception".
//
// Memory: every answer and every picture buffer is allocated with malloc and belongs to the
// caller, who releases it with ot_free. When the answer buffer itself cannot be allocated,
// ot_read and ot_write return a pointer to a constant text,
//   {"ok":false,"err":"exception","msg":"std::bad_alloc"}
// which the caller decodes and releases like any other answer (ot_free ignores it).
// When the picture buffer cannot be allocated, ot_picture answers 0 and leaves the slot null.
//
// A null path counts as a path without an extension (the "format" failure, or 0 for
// ot_picture); a null key pointer in ot_write skips that entry.

#include <stdint.h>

#if defined(__GNUC__)
#define OT_EXPORT __attribute__((visibility("default")))
#else
#define OT_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Reads the file's format, ID3v2 version, INFO flag, text fields and picture list.
OT_EXPORT char* ot_read(const char* path);

// Applies text edits (keys[i] -> values[i]; a null or empty value removes the field), a cover
// edit (mode 0 keep, 1 set to coverBytes/coverLength/coverMime, anything else remove) and raw
// RIFF INFO edits (WAV only; NUL-terminated bytes stored unchanged) and saves the file.
OT_EXPORT char* ot_write(const char* path, int32_t fieldCount, const char* const* keys,
                         const char* const* values, int32_t coverMode,
                         const unsigned char* coverBytes, int32_t coverLength,
                         const char* coverMime, int32_t rawCount, const char* const* rawKeys,
                         const char* const* rawValues);

// Copies the file's cover picture into a new buffer stored in *out and answers its length;
// answers 0 with *out null when there is none or anything fails.
OT_EXPORT int32_t ot_picture(const char* path, unsigned char** out);

// Releases an answer of ot_read or ot_write or a buffer stored by ot_picture; null is allowed.
OT_EXPORT void ot_free(void* p);

#ifdef __cplusplus
}
#endif
