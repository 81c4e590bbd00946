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

    bytes() {
        return this.room.slice(0, this.length);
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

// A folder whose new files are growing ones.
export class GrowingDirectory extends Directory {
    create_entry_for_path(path, isFolder) {
        const made = super.create_entry_for_path(path, isFolder);
        if (made.entry instanceof File && !(made.entry instanceof GrowingFile)) {
            const parts = path.split("/").filter((part) => part !== "" && part !== ".");
            let folder = this;
            for (const part of parts.slice(0, -1)) folder = folder.contents.get(part);
            const grown = new GrowingFile(new Uint8Array(0));
            folder.contents.set(parts[parts.length - 1], grown);
            made.entry = grown;
        }
        return made;
    }
}
