// The classic rule for compressed file names.
#include "compressedname.h"

TCompressedName CompressedName(const std::string& path) {
  size_t nameStart = path.find_last_of('/');
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = path.find_last_of('.');
  TCompressedName result{path, 0};
  // A dot before nameStart belongs to a directory: a.b/readme becomes a.b/readme._.
  if (dot == std::string::npos || dot < nameStart) {
    result.Path += "._";
    return result;
  }
  if (path.size() - dot - 1 < 3) {
    result.Path += '_';
    return result;
  }
  result.LostChar = path.back();
  result.Path.back() = '_';
  return result;
}
