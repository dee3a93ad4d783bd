// The page's files: the C library's few calls for them (open, write, read,
// seek, close, and the terminal question), over files held in the page's
// memory by their whole path, in place of the loader's general file system,
// which the program's one file needs little of. Standard output and error
// are the loader's lines (out and err), as its terminal would give them.
// Module.FS has what the page and its tests ask of that file system:
// readFile(path), the file's bytes (throwing when there is none), and
// mkdir(path), a folder there, which no file may then take the place of.
mergeInto(LibraryManager.library, {
  $pageFiles: {
    // path: an array of the file's bytes, or null for a folder.
    paths: { '/': null },
    // fd: { bytes, at, read, write }; 0-2 are the standard streams.
    open: [],
    path: function (p) { return p.charAt(0) === '/' ? p : '/' + p; },
  },
  $pageFiles__postset: "Module['FS'] = {" +
    "readFile: function (p) { var b = pageFiles.paths[pageFiles.path(p)]; if (!b) throw new Error(p + ': no such file'); return Uint8Array.from(b); }," +
    "mkdir: function (p) { p = pageFiles.path(p); if (p in pageFiles.paths) throw new Error(p + ': exists'); pageFiles.paths[p] = null; } };",

  __syscall_open__deps: ['$pageFiles'],
  __syscall_open: function (path, flags, varargs) {
    var p = pageFiles.path(UTF8ToString(path)), paths = pageFiles.paths;
    var mode = flags & 3, read = mode !== 1, write = mode !== 0;
    var folder = p.slice(0, p.lastIndexOf('/')) || '/';
    if (paths[folder] !== null)
      return folder in paths ? -54 : -44; // ENOTDIR, ENOENT
    if (p in paths) {
      if (paths[p] === null)
        return -31; // EISDIR
      if ((flags & 0xC0) === 0xC0)
        return -20; // EEXIST: O_CREAT | O_EXCL
    } else {
      if (!(flags & 0x40))
        return -44; // ENOENT
      paths[p] = [];
    }
    if (write && (flags & 0x200))
      paths[p].length = 0; // O_TRUNC
    var fd = 3;
    while (pageFiles.open[fd])
      fd++;
    pageFiles.open[fd] = { bytes: paths[p], at: 0, read: read, write: write, append: !!(flags & 0x400) };
    return fd;
  },

  __syscall_ioctl__deps: ['$pageFiles'],
  __syscall_ioctl: function (fd, op, varargs) {
    return fd < 3 ? 0 : pageFiles.open[fd] ? -59 : -8; // the streams are a terminal; ENOTTY, EBADF
  },

  fd_write__deps: ['$pageFiles', '$SYSCALLS', '$flush_NO_FILESYSTEM'],
  fd_write: function (fd, iov, iovcnt, pnum) {
    var f = pageFiles.open[fd], num = 0;
    if (fd !== 1 && fd !== 2 && !(f && f.write))
      return 8; // EBADF
    if (f && f.append)
      f.at = f.bytes.length;
    for (var i = 0; i < iovcnt; i++) {
      var ptr = HEAP32[(iov + i * 8) >> 2], len = HEAP32[(iov + i * 8 + 4) >> 2];
      for (var j = 0; j < len; j++) {
        if (f)
          f.bytes[f.at++] = HEAPU8[ptr + j];
        else
          SYSCALLS.printChar(fd, HEAPU8[ptr + j]);
      }
      num += len;
    }
    HEAP32[pnum >> 2] = num;
    return 0;
  },

  fd_read__deps: ['$pageFiles'],
  fd_read: function (fd, iov, iovcnt, pnum) {
    var f = pageFiles.open[fd], num = 0;
    if (fd !== 0 && !(f && f.read))
      return 8; // EBADF
    // Standard input: nobody types into a page's terminal, so it ends at once.
    for (var i = 0; f && i < iovcnt; i++) {
      var ptr = HEAP32[(iov + i * 8) >> 2], len = HEAP32[(iov + i * 8 + 4) >> 2];
      for (var j = 0; j < len && f.at < f.bytes.length; j++)
        HEAPU8[ptr + j] = f.bytes[f.at++];
      num += j;
      if (j < len)
        break;
    }
    HEAP32[pnum >> 2] = num;
    return 0;
  },

  fd_seek__deps: ['$pageFiles'],
  fd_seek: function (fd, offset_low, offset_high, whence, newOffset) {
    var f = pageFiles.open[fd];
    if (!f)
      return fd < 3 ? 70 : 8; // ESPIPE: a terminal; EBADF
    var at = offset_high * 0x100000000 + (offset_low >>> 0);
    at += whence === 0 ? 0 : whence === 1 ? f.at : whence === 2 ? f.bytes.length : NaN;
    if (!(at >= 0 && at < 0x20000000000000))
      return 28; // EINVAL
    f.at = at;
    HEAP32[newOffset >> 2] = at >>> 0;
    HEAP32[(newOffset + 4) >> 2] = Math.floor(at / 0x100000000);
    return 0;
  },

  fd_close__deps: ['$pageFiles'],
  fd_close: function (fd) {
    if (fd < 3)
      return 0;
    if (!pageFiles.open[fd])
      return 8; // EBADF
    pageFiles.open[fd] = undefined;
    return 0;
  },
});
