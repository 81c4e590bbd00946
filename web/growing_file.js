// A file of the page's memory that grows by doubling: the shim's own File
// is reallocated to its exact new length at every write past its end,
// which makes a file written in pieces cost the square of its length.
import { File, OpenFile, Directory, wasi } from "./vendor/browser_wasi_shim/index.js";

export class GrowingFile extends File {
    // The shim's File keeps its bytes in data, which the constructor sets:
    // here data is the written part of a larger room.
    get data() {
        return this.room.subarray(0, this.length);
    }

    set data(bytes) {
        this.room = bytes;
        this.length = bytes.byteLength;
    }

    // Room for bytes up to end; the length moves there when it was shorter.
    reach(end) {
        if (end > this.room.byteLength) {
            const grown = new Uint8Array(Math.max(end, 2 * this.room.byteLength, 65536));
            grown.set(this.room.subarray(0, this.length));
            this.room = grown;
        }
        if (end > this.length) this.length = end;
    }

    resize(size) {
        if (size < this.length) this.room.fill(0, size, this.length);  // a later growth reads zeros
        else this.reach(size);
        this.length = size;
    }

    // The bytes as they stand, without a copy: the file is not run again.
    bytes() {
        return this.room.subarray(0, this.length);
    }

    path_open(oflags, rights, flags) {
        const opened = super.path_open(oflags, rights, flags);
        if (opened.fd_obj !== null) {
            const own = new OpenGrowingFile(this);
            own.file_pos = opened.fd_obj.file_pos;
            opened.fd_obj = own;
        }
        return opened;
    }
}

class OpenGrowingFile extends OpenFile {
    // A view, not a copy: the shim copies it into the program's memory.
    fd_pread(size, offset) {
        const at = Math.min(Number(offset), this.file.length);
        const data = this.file.room.subarray(at, Math.min(this.file.length, at + size));
        // Where a program has read to, for whoever watches the file.
        if (this.file.watch) this.file.watch(at + data.length, this.file.length);
        return { ret: wasi.ERRNO_SUCCESS, data };
    }

    fd_read(size) {
        const read = this.fd_pread(size, this.file_pos);
        this.file_pos += BigInt(read.data.length);
        return read;
    }

    fd_pwrite(bytes, offset) {
        if (this.file.readonly) return { ret: wasi.ERRNO_BADF, nwritten: 0 };
        const at = Number(offset);
        this.file.reach(at + bytes.byteLength);
        this.file.room.set(bytes, at);
        return { ret: wasi.ERRNO_SUCCESS, nwritten: bytes.byteLength };
    }

    fd_write(bytes) {
        const written = this.fd_pwrite(bytes, this.file_pos);
        this.file_pos += BigInt(written.nwritten);
        return written;
    }

    fd_allocate(offset, length) {
        if (this.file.readonly) return wasi.ERRNO_BADF;
        const end = Number(offset + length);
        if (end > this.file.length) this.file.resize(end);
        return wasi.ERRNO_SUCCESS;
    }

    fd_filestat_set_size(size) {
        if (this.file.readonly) return wasi.ERRNO_BADF;
        this.file.resize(Number(size));
        return wasi.ERRNO_SUCCESS;
    }
}

// A folder whose new files are growing ones, each first given room for
// roomForNew bytes (where the caller knows how large they will be, a repair
// of a large file writes it without growing).
export class GrowingDirectory extends Directory {
    constructor(contents, roomForNew = 0) {
        super(contents);
        this.roomForNew = roomForNew;
    }

    create_entry_for_path(path, isFolder) {
        const made = super.create_entry_for_path(path, isFolder);
        if (made.entry instanceof File && !(made.entry instanceof GrowingFile)) {
            const parts = path.split("/").filter((part) => part !== "" && part !== ".");
            let folder = this;
            for (const part of parts.slice(0, -1)) folder = folder.contents.get(part);
            const grown = new GrowingFile(new Uint8Array(0));
            grown.room = new Uint8Array(this.roomForNew);
            folder.contents.set(parts[parts.length - 1], grown);
            made.entry = grown;
        }
        return made;
    }
}

// The shim copies each piece a program writes out of its memory before it
// hands it to the file; a growing file copies it at once itself, so it is
// handed a view of the program's memory instead.
export function writeInPlace(wasi) {
    const imports = wasi.wasiImport;
    for (const name of ["fd_write", "fd_pwrite"]) {
        const shim = imports[name];
        imports[name] = (fd, pieces, count, ...rest) => {
            const file = wasi.fds[fd];
            if (!(file instanceof OpenGrowingFile)) return shim(fd, pieces, count, ...rest);
            const memory = wasi.inst.exports.memory.buffer;
            const view = new DataView(memory);
            const at = name === "fd_pwrite" ? rest[0] : file.file_pos;
            const writtenAt = rest[rest.length - 1];
            let written = 0;
            let code = 0;
            for (let i = 0; i < count && code === 0; i += 1) {
                const piece = new Uint8Array(memory, view.getUint32(pieces + 8 * i, true), view.getUint32(pieces + 8 * i + 4, true));
                const put = file.fd_pwrite(piece, at + BigInt(written));
                code = put.ret;
                written += put.nwritten;
            }
            if (name === "fd_write") file.file_pos += BigInt(written);
            view.setUint32(writtenAt, written, true);
            return code;
        };
    }
}
