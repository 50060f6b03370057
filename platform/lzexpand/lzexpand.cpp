// The LZEXPAND services on the file services: a table of LZ handles and the copy.
#include "lzexpand/lzexpand.h"

#include <cstring>
#include <memory>
#include <new>

#include "lzexpand/lzcodec.h"
#include "kernel/fileservices.h"

namespace {
// A reading handle knows from its header how its data is to be read. A created handle
// starts Created, becomes Complete after a copy that went through and Failed after one
// that did not; only Failed is abandoned at the close.
enum class TLzSlot { Free, Plain, Compressed, UnknownMode, Created, Complete, Failed };

// Header is filled only when the file starts with an LZ header; a plain or created file leaves it
// at its defaults.
struct TLzFile {
  TLzSlot Slot = TLzSlot::Free;
  THandle File = InvalidHandle;
  TLzHeader Header;
};

constexpr uint32_t CopyBlock = 1 << 16;

// With 65536 bytes each way a pair takes 128 KB, so both places that make one put it on the heap.
struct TLzCopyBuffers {
  uint8_t In[CopyBlock];
  uint8_t Out[CopyBlock];
};

TLzFile Files[LzMaxHandles];
// Shared by the compressed copies made between LZStart and LZDone; when it is empty, CopyData
// makes a pair for the one copy.
std::unique_ptr<TLzCopyBuffers> StartedBuffers;

// Maps handle LzFirstHandle + i to Files[i]. A closed handle gives nullptr only until its slot is
// taken again; after that the same number means the new file.
TLzFile* Lookup(int handle) {
  if (handle < LzFirstHandle || handle >= LzFirstHandle + LzMaxHandles) return nullptr;
  TLzFile& file = Files[handle - LzFirstHandle];
  return file.Slot == TLzSlot::Free ? nullptr : &file;
}

bool IsReading(TLzSlot slot) {
  return slot == TLzSlot::Plain || slot == TLzSlot::Compressed || slot == TLzSlot::UnknownMode;
}

// Finds a slot without reserving it: the slot stays Free until an open succeeds, so a failed open
// has nothing to give back.
int FreeSlot() {
  for (int i = 0; i < LzMaxHandles; ++i)
    if (Files[i].Slot == TLzSlot::Free) return i;
  return -1;
}

// Reads up to size bytes, as many as the file has.
TDosError ReadFully(THandle file, uint8_t* buffer, uint32_t size, uint32_t& got) {
  got = 0;
  // A read may bring less than asked: 14 bytes arriving as 10 and then 4 need a second call at
  // buffer + 10.
  while (got < size) {
    uint32_t done = 0;
    TDosError error = Kernel().Files().BlockRead(file, buffer + got, size - got, done);
    if (error != DosError::None) return error;
    // End of file, which is no error; the caller sees the short count in got. Without the break a
    // short file would loop forever.
    if (done == 0) break;
    got += done;
  }
  return DosError::None;
}

int OpenForReading(const char* path, OFSTRUCT& of, TLzFile& file) {
  THandle handle = InvalidHandle;
  TDosError error = Kernel().Files().FileOpen(path, OpenMode::ReadOnly, handle);
  if (error == DosError::None) {
    uint8_t header[Lz::HeaderSize];
    uint32_t got = 0;
    error = ReadFully(handle, header, sizeof header, got);
    if (error == DosError::None) {
      // A file shorter than the header counts as plain. An unknown mode still opens, and the error
      // comes from the later copy or size call.
      TLzFileKind kind = ParseLzHeader(header, got, file.Header);
      file.Slot = kind == TLzFileKind::Compressed    ? TLzSlot::Compressed
                  : kind == TLzFileKind::UnknownMode ? TLzSlot::UnknownMode
                                                     : TLzSlot::Plain;
      file.File = handle;
      return 0;
    }
    Kernel().Files().FileClose(handle);
  }
  of.nErrCode = error;
  return LZERROR_BADINHANDLE;
}

int OpenForCreating(const char* path, OFSTRUCT& of, TLzFile& file) {
  THandle handle = InvalidHandle;
  TDosError error = Kernel().Files().FileCreate(path, handle);
  if (error != DosError::None) {
    of.nErrCode = error;
    return LZERROR_BADINHANDLE;
  }
  file.Slot = TLzSlot::Created;
  file.File = handle;
  return 0;
}

int64_t CopyPlain(TLzFile& source, TLzFile& dest) {
  int64_t position = 0;
  // Opening read the header and moved the position, so the copy must go back to the first byte.
  if (Kernel().Files().FileSeek(source.File, 0, SeekFrom::Start, position) != DosError::None)
    return LZERROR_READ;
  int64_t copied = 0;
  TDosError error = Kernel().Files().CopyFileData(source.File, dest.File, copied);
  // One call both reads and writes; only ReadFault is blamed on the source, other errors on the
  // destination.
  if (error == DosError::ReadFault) return LZERROR_READ;
  if (error != DosError::None) return LZERROR_WRITE;
  return copied;
}

int64_t CopyCompressed(TLzFile& source, TLzFile& dest, TLzCopyBuffers& buffers) {
  int64_t position = 0;
  if (Kernel().Files().FileSeek(source.File, Lz::HeaderSize, SeekFrom::Start, position) !=
      DosError::None)
    return LZERROR_READ;
  std::unique_ptr<TLzDecoder> decoder(new (std::nothrow) TLzDecoder(source.Header.Length));
  if (!decoder) return LZERROR_GLOBALLOC;
  int64_t written = 0;
  uint32_t inSize = 0, inPos = 0;
  for (;;) {
    // Input is refilled only when used up, since Decode may stop with some of it left. At the end
    // of the file inSize becomes 0 and Decode still gets a last call.
    if (inPos == inSize) {
      inPos = 0;
      if (Kernel().Files().BlockRead(source.File, buffers.In, CopyBlock, inSize) != DosError::None)
        return LZERROR_READ;
    }
    size_t used = 0, produced = 0;
    TLzDecodeResult result = decoder->Decode(buffers.In + inPos, inSize - inPos, used,
                                             buffers.Out, CopyBlock, produced);
    inPos += uint32_t(used);
    if (produced > 0) {
      uint32_t done = 0;
      // A short write without an error also counts as a failure.
      if (Kernel().Files().BlockWrite(dest.File, buffers.Out, uint32_t(produced), done) !=
              DosError::None ||
          done != produced)
        return LZERROR_WRITE;
      written += int64_t(produced);
    }
    if (result == TLzDecodeResult::Done) return written;
    // Input used up and the file has nothing more: the data stops short of its length.
    if (result == TLzDecodeResult::NeedInput && inSize == 0) return LZERROR_READ;
  }
}

int64_t CopyData(TLzFile& source, TLzFile& dest) {
  if (source.Slot == TLzSlot::UnknownMode) return LZERROR_UNKNOWNALG;
  if (source.Slot == TLzSlot::Plain) return CopyPlain(source, dest);
  if (StartedBuffers) return CopyCompressed(source, dest, *StartedBuffers);
  std::unique_ptr<TLzCopyBuffers> buffers(new (std::nothrow) TLzCopyBuffers);
  if (!buffers) return LZERROR_GLOBALLOC;
  return CopyCompressed(source, dest, *buffers);
}
}  // namespace

int LZStart() {
  // Calls are not counted: one LZDone frees the buffers however often LZStart ran.
  if (StartedBuffers) return 1;
  StartedBuffers.reset(new (std::nothrow) TLzCopyBuffers);
  return StartedBuffers ? 1 : LZERROR_GLOBALLOC;
}

void LZDone() { StartedBuffers.reset(); }

int LZOpenFile(const char* path, OFSTRUCT* of, uint16_t style) {
  if (!path || !of) return LZERROR_BADVALUE;
  of->cBytes = uint8_t(sizeof(OFSTRUCT));
  of->nErrCode = DosError::None;
  std::strncpy(of->szPathName, path, sizeof of->szPathName - 1);
  of->szPathName[sizeof of->szPathName - 1] = '\0';
  if (style != OF_READ && style != OF_CREATE) return LZERROR_BADVALUE;
  int index = FreeSlot();
  if (index < 0) return LZERROR_GLOBALLOC;
  TLzFile& file = Files[index];
  int result = style == OF_READ ? OpenForReading(path, *of, file)
                                : OpenForCreating(path, *of, file);
  // The helpers give 0 or a negative LZERROR code, so handles and errors can share one int.
  return result < 0 ? result : LzFirstHandle + index;
}

int64_t CopyLZFile(int source, int dest) {
  TLzFile* in = Lookup(source);
  if (!in || !IsReading(in->Slot)) return LZERROR_BADINHANDLE;
  TLzFile* out = Lookup(dest);
  // A Complete destination is accepted again, so several sources can go into one file; a Failed
  // one is refused.
  if (!out || (out->Slot != TLzSlot::Created && out->Slot != TLzSlot::Complete))
    return LZERROR_BADOUTHANDLE;
  int64_t written = CopyData(*in, *out);
  // Each later step runs only while written is still a count, so the first error is the one
  // returned. The time is copied after the data, as writing would change it.
  if (written >= 0 && Kernel().Files().CopyFTime(in->File, out->File) != DosError::None)
    written = LZERROR_WRITE;
  // A source changed by another program while it was read is a failed read.
  if (written >= 0 && Kernel().Files().FileReadWhole(in->File) != DosError::None)
    written = LZERROR_READ;
  out->Slot = written >= 0 ? TLzSlot::Complete : TLzSlot::Failed;
  return written;
}

int64_t LZExpandedSize(int handle) {
  TLzFile* file = Lookup(handle);
  if (!file || !IsReading(file->Slot)) return LZERROR_BADINHANDLE;
  if (file->Slot == TLzSlot::UnknownMode) return LZERROR_UNKNOWNALG;
  if (file->Slot == TLzSlot::Compressed) return file->Header.Length;
  int64_t size = 0;
  if (Kernel().Files().FileSize(file->File, size) != DosError::None) return LZERROR_READ;
  return size;
}

int LZCloseFile(int handle) {
  TLzFile* file = Lookup(handle);
  if (!file) return LZERROR_BADINHANDLE;
  // Taken out before the reset, which frees the handle even if closing the file then fails.
  TLzSlot slot = file->Slot;
  THandle dosFile = file->File;
  *file = TLzFile();
  if (slot == TLzSlot::Failed) {
    Kernel().Files().FileAbandon(dosFile);
    return LZERROR_WRITE;
  }
  TDosError error = Kernel().Files().FileClose(dosFile);
  // A failed close can mean lost output, so it is reported for a created file and ignored for one
  // that was only read.
  return error != DosError::None && !IsReading(slot) ? LZERROR_WRITE : 0;
}

void LZClose(int handle) { LZCloseFile(handle); }
