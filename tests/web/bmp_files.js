// 24-bit BMP files written byte by byte for the web's tests: a BITMAPINFOHEADER file's headers
// with whatever pixel bytes follow them.
"use strict";

const kHeaderBytes = 54;

// A BMP that claims `width` x `height` 24-bit pixels, bottom-up, followed by `pixels` (a Buffer),
// which may hold fewer bytes than the header claims.
function Bmp24(width, height, pixels) {
    const data = Buffer.concat([Buffer.alloc(kHeaderBytes), pixels]);
    data.write("BM", 0, "latin1");
    data.writeUInt32LE(data.length, 2);
    data.writeUInt32LE(kHeaderBytes, 10);
    data.writeUInt32LE(40, 14);
    data.writeInt32LE(width, 18);
    data.writeInt32LE(height, 22);
    data.writeUInt16LE(1, 26);
    data.writeUInt16LE(24, 28);
    data.writeUInt32LE(pixels.length, 34);
    return data;
}

module.exports = { Bmp24 };
