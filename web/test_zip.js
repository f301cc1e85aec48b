// ZIP files made up by the page's tests (test_browser.js): members of any name (the bytes of the
// name as given, so that evil names stay evil), stored or deflated, with sizes as they are or as
// a liar gives them, ZIP64 where a size needs it; and the deflated bytes of gigabytes of zeros
// for ZIP bombs, made in pieces.
'use strict';
const zlib = require('zlib');

const kCrcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let crc = 0xFFFFFFFF;
  for (const byte of bytes) crc = kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >>> 8);
  return (crc ^ 0xFFFFFFFF) >>> 0;
}

// The deflated bytes of `size` zero bytes (a multiple of 1 MiB), made a MiB at a time.
function deflatedZeros(size) {
  return new Promise((resolve) => {
    const deflate = zlib.createDeflateRaw({ level: 1 });
    const chunks = [];
    deflate.on('data', (chunk) => chunks.push(chunk));
    deflate.on('end', () => resolve(Buffer.concat(chunks)));
    const zero = Buffer.alloc(1 << 20);
    let left = size / zero.length;
    const more = () => {
      while (left > 0) {
        left--;
        if (!deflate.write(zero)) {
          deflate.once('drain', more);
          return;
        }
      }
      deflate.end();
    };
    more();
  });
}

// A ZIP file of `members`: {name (a string, UTF-8, or a Buffer of the name's bytes), data} for a
// member deflated from its bytes, or {name, packed, size, crc} for one given deflated, `size`
// what its entries say it unpacks to (a liar's size too). `utf8` sets the flag that the names are
// UTF-8.
function makeZip(members, { utf8 = true } = {}) {
  const parts = [];
  const directory = [];
  let offset = 0;
  for (const member of members) {
    const name = Buffer.isBuffer(member.name) ? member.name : Buffer.from(member.name, 'utf8');
    const packed = member.packed || zlib.deflateRawSync(member.data);
    const size = member.packed ? member.size : member.data.length;
    const crc = member.packed ? (member.crc || 0) : crc32(member.data);
    const zip64 = size >= 0xFFFFFFFF || packed.length >= 0xFFFFFFFF || offset >= 0xFFFFFFFF;
    const extra = Buffer.alloc(zip64 ? 28 : 0);
    if (zip64) {
      extra.writeUInt16LE(0x0001, 0);
      extra.writeUInt16LE(24, 2);
      extra.writeBigUInt64LE(BigInt(size), 4);
      extra.writeBigUInt64LE(BigInt(packed.length), 12);
      extra.writeBigUInt64LE(BigInt(offset), 20);
    }
    const flags = utf8 ? 0x800 : 0;
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034B50, 0);
    local.writeUInt16LE(zip64 ? 45 : 20, 4);
    local.writeUInt16LE(flags, 6);
    local.writeUInt16LE(8, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(zip64 ? 0xFFFFFFFF : packed.length, 18);
    local.writeUInt32LE(zip64 ? 0xFFFFFFFF : size, 22);
    local.writeUInt16LE(name.length, 26);
    local.writeUInt16LE(extra.length, 28);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014B50, 0);
    central.writeUInt16LE(zip64 ? 45 : 20, 4);
    central.writeUInt16LE(zip64 ? 45 : 20, 6);
    central.writeUInt16LE(flags, 8);
    central.writeUInt16LE(8, 10);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(zip64 ? 0xFFFFFFFF : packed.length, 20);
    central.writeUInt32LE(zip64 ? 0xFFFFFFFF : size, 24);
    central.writeUInt16LE(name.length, 28);
    central.writeUInt16LE(extra.length, 30);
    central.writeUInt32LE(zip64 ? 0xFFFFFFFF : offset, 42);
    parts.push(local, name, extra, packed);
    directory.push(central, name, extra);
    offset += local.length + name.length + extra.length + packed.length;
  }
  const directoryBytes = Buffer.concat(directory);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054B50, 0);
  end.writeUInt16LE(members.length, 8);
  end.writeUInt16LE(members.length, 10);
  end.writeUInt32LE(directoryBytes.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...parts, directoryBytes, end]);
}

module.exports = { makeZip, deflatedZeros, crc32 };
