-- Tarnwick's record in Wireshark and tshark: what a client sends to the server Tarnwick stands in
-- for, read as tarnwick-listen reads it. A record is a 40-byte field holding the first text and,
-- from byte 40, the second text, both UTF-16LE and each ended by a NUL code unit; the first text
-- runs on into the second when its field holds no NUL. Each record shows its two texts, its
-- display text (first:second, as the window shows it) and the notes tarnwick-listen --diagnose
-- gives, as fields a display filter can use and as expert info.

local kFieldBytes = 40
local kDefaultPort = 6802
-- The largest record: a layout record that reaches it without its NUL code unit is shown as it
-- stands, incomplete, and the next record starts with the next byte, as tarnwick-listen does.
local kLargestRecord = 1024 * 1024

local tarnwick = Proto("tarnwick", "Tarnwick record")

local framings = {
    -- The record's own layout: the first text's field, then the second text up to and
    -- including its NUL code unit.
    { 1, "layout", 1 },
    -- Every N bytes (the record size preference) are one record.
    { 2, "fixed", 2 },
    -- Each TCP segment is one record, as the window takes each read: for clients that end the
    -- second text with nothing.
    { 3, "segment", 3 },
}
local kLayout, kFixed, kSegment = 1, 2, 3

tarnwick.prefs.port = Pref.uint("TCP port", kDefaultPort, "The port the server listens on")
tarnwick.prefs.framing = Pref.enum("Framing", kLayout,
    "How the stream is cut into records: layout (the first text's field, then the second text "
    .. "to its NUL), fixed (every N bytes) or segment (each TCP segment)", framings, false)
tarnwick.prefs.record_size = Pref.uint("Record size", 52,
    "With fixed framing: the bytes of one record (1 to 1048576)")

local fields = {
    bytes = ProtoField.uint32("tarnwick.bytes", "Bytes", base.DEC, nil, nil,
        "How many bytes the record has"),
    complete = ProtoField.bool("tarnwick.complete", "Complete", base.NONE, nil, nil,
        "Whether the record was whole before its stream ended"),
    first = ProtoField.string("tarnwick.first", "First text", base.UNICODE,
        "From byte 0 to its NUL code unit; without one in bytes 0-39 it runs on into the second"),
    second = ProtoField.string("tarnwick.second", "Second text", base.UNICODE,
        "From byte 40 to its NUL code unit"),
    text = ProtoField.string("tarnwick.text", "Display text", base.UNICODE,
        "The first text, a colon and the second text, as the window shows them"),
    second_ended = ProtoField.bool("tarnwick.second_ended", "Second text ended", base.NONE, nil,
        nil, "Whether the second text met its NUL code unit"),
    after_end = ProtoField.uint32("tarnwick.after_end", "Bytes after the end", base.DEC, nil, nil,
        "The bytes after the second text's NUL code unit"),
    note = ProtoField.string("tarnwick.note", "Note", base.ASCII,
        "A way in which the bytes are not one well-formed record"),
}
tarnwick.fields = fields

-- The notes in the order tarnwick-listen lists them: name, expert group and severity, and what
-- the note says.
local malformedGroup, encodingGroup = expert.group.MALFORMED, expert.group.PROTOCOL
local warn = expert.severity.WARN
local noteKinds = {
    { "odd_length", malformedGroup, warn,
        "an odd number of bytes: the last byte is a code unit of its own" },
    { "first_ran_on", malformedGroup, warn,
        "no NUL code unit in bytes 0-39, so the first text runs on into the second" },
    { "second_not_ended", malformedGroup, warn, "no NUL code unit after the second text" },
    { "bytes_after_end", malformedGroup, warn,
        "bytes after the second text's NUL: more than one record, or padding" },
    { "short_read", malformedGroup, warn, "fewer bytes than the first text's field of 40" },
    { "looks_like_utf8", encodingGroup, warn, "the bytes are UTF-8 or ASCII text rather than UTF-16LE" },
    { "looks_like_utf16be", encodingGroup, warn,
        "most units have their zero byte first: UTF-16BE, or UTF-16LE one byte off" },
    { "byte_order_mark", encodingGroup, expert.severity.NOTE,
        "a text starts with a byte order mark, which the display text keeps as a character" },
    { "incomplete", malformedGroup, warn,
        "the stream ended before the record was whole, or it reached 1 MiB without its NUL" },
}
local experts = {}
for _, kind in ipairs(noteKinds) do
    local name, group, severity, says = table.unpack(kind)
    experts[name] = ProtoExpert.new("tarnwick." .. name, name .. ": " .. says, group, severity)
end
tarnwick.experts = experts

-- Decoding ---------------------------------------------------------------------------------

-- The 0-based offset of the first NUL code unit (two zero bytes at an even offset) of `bytes`
-- at or after the even offset `from` and before `stop`, or nil.
local function NulUnitAt(bytes, from, stop)
    local at = bytes:find("\0\0", from + 1, true)
    while at do
        local offset = at - 1
        if offset + 2 > stop then return nil end
        if offset % 2 == 0 then return offset end
        at = bytes:find("\0\0", at + 1, true)
    end
    return nil
end

local function Utf8Of(point)
    if point < 0x80 then return string.char(point) end
    if point < 0x800 then
        return string.char(0xC0 + math.floor(point / 0x40), 0x80 + point % 0x40)
    end
    if point < 0x10000 then
        return string.char(0xE0 + math.floor(point / 0x1000), 0x80 + math.floor(point / 0x40) % 0x40,
            0x80 + point % 0x40)
    end
    return string.char(0xF0 + math.floor(point / 0x40000), 0x80 + math.floor(point / 0x1000) % 0x40,
        0x80 + math.floor(point / 0x40) % 0x40, 0x80 + point % 0x40)
end

-- A text of a record: the code units from byte `from` up to its NUL code unit or to byte
-- `stop`. An odd last byte is the unit of its own value (a zero one ends the text).
-- Gives the end of its whole units, the odd unit (or nil) and whether a NUL ended it.
local function TextSpan(bytes, from, stop)
    if from >= stop then return from, nil, false end
    local pairsEnd = from + (stop - from) - (stop - from) % 2
    local nul = NulUnitAt(bytes, from, pairsEnd)
    if nul then return nul, nil, true end
    if pairsEnd < stop then
        local last = bytes:byte(stop)
        if last == 0 then return pairsEnd, nil, true end
        return pairsEnd, last, false
    end
    return pairsEnd, nil, false
end

-- Whether the units of bytes[from, stop) hold a surrogate: a high byte D8-DF.
local function HoldsSurrogate(bytes, from, stop)
    local at = bytes:find("[\216-\223]", from + 2)
    while at and at <= stop do
        if (at - 1 - from) % 2 == 1 then return true end
        at = bytes:find("[\216-\223]", at + 1)
    end
    return false
end

-- Unit by unit: a surrogate pair is its character, a lone surrogate U+FFFD.
local function DecodeUnits(bytes, from, stop)
    local out = {}
    local at = from
    while at < stop do
        local low, high = bytes:byte(at + 1, at + 2)
        local unit = low + 256 * high
        at = at + 2
        if unit >= 0xD800 and unit <= 0xDBFF and at < stop then
            local nextLow, nextHigh = bytes:byte(at + 1, at + 2)
            local following = nextLow + 256 * nextHigh
            if following >= 0xDC00 and following <= 0xDFFF then
                unit = 0x10000 + (unit - 0xD800) * 0x400 + (following - 0xDC00)
                at = at + 2
            end
        end
        if unit >= 0xD800 and unit <= 0xDFFF then unit = 0xFFFD end
        out[#out + 1] = Utf8Of(unit)
    end
    return table.concat(out)
end

-- UTF-8 of the units of bytes[from, stop), which stand at `at` in `tvb`, and the odd unit. A
-- lone surrogate is U+FFFD, as tarnwick-listen writes it in JSON. Wireshark's own (faster)
-- decoding only where there is no surrogate: it drops the unit after a lone high surrogate.
local function Decode(tvb, at, bytes, from, stop, odd)
    local text = ""
    if stop > from then
        -- ASCII, the common text, is its low bytes.
        local ascii, units = bytes:sub(from + 1, stop):gsub("([\1-\127])\0", "%1")
        if 2 * units == stop - from then
            text = ascii
        elseif HoldsSurrogate(bytes, from, stop) then
            text = DecodeUnits(bytes, from, stop)
        else
            text = tvb:range(at + from, stop - from):le_ustring()
        end
    end
    if odd then text = text .. Utf8Of(odd) end
    return text
end

-- The encoding census ------------------------------------------------------------------------

-- The units counted by class, all in C: a mark byte 1 after every unit makes a pattern that
-- starts with it match at unit boundaries only (1 is no text byte and not zero, so it cannot be
-- taken for the first byte of a unit). A text byte is printable ASCII, tab, LF or CR.
local kText = "[\t\n\r\32-\126]"
local function CountOf(marked, pattern)
    local _, count = marked:gsub(pattern, "")
    return count
end

local function Census(bytes, all)
    local whole = #bytes - #bytes % 2
    local marked = "\1" .. bytes:sub(1, whole):gsub("..", "%0\1")
    local census = {
        nonNulUnits = whole / 2 - CountOf(marked, "\1\0\0"),
        -- A zero byte, then a text byte: ASCII in UTF-16BE.
        bigEndianText = CountOf(marked, "\1\0" .. kText),
    }
    if all then
        -- A text byte, then a zero byte: ASCII in UTF-16LE.
        census.littleEndianText = CountOf(marked, "\1" .. kText .. "\0")
        census.asciiPairs = CountOf(marked, "\1" .. kText .. kText)
    end
    return census
end

-- Whether all of `bytes` is UTF-8 text (no control but NUL, tab, LF and CR; a character cut
-- short by the end allowed), and how many characters of two bytes or more it holds.
local function Utf8Text(bytes)
    if not bytes:find("[\128-\255]") then
        return not bytes:find("[^\0\t\n\r\32-\126]"), 0
    end
    local pending, low, high, sequences = 0, 0x80, 0xBF, 0
    for at = 1, #bytes do
        local byte = bytes:byte(at)
        if pending == 0 then
            if byte < 0x80 then
                if byte ~= 0 and byte ~= 9 and byte ~= 10 and byte ~= 13 and
                    (byte < 0x20 or byte > 0x7E) then
                    return false, sequences
                end
            elseif byte >= 0xC2 and byte <= 0xDF then
                pending, low, high = 1, 0x80, 0xBF
            elseif byte >= 0xE0 and byte <= 0xEF then
                -- No overlong form (E0 80-9F), no surrogate (ED A0-BF).
                pending = 2
                low = byte == 0xE0 and 0xA0 or 0x80
                high = byte == 0xED and 0x9F or 0xBF
            elseif byte >= 0xF0 and byte <= 0xF4 then
                -- No overlong form (F0 80-8F), nothing above U+10FFFF (F4 90-BF).
                pending = 3
                low = byte == 0xF0 and 0x90 or 0x80
                high = byte == 0xF4 and 0x8F or 0xBF
            else
                return false, sequences
            end
        else
            if byte < low or byte > high then return false, sequences end
            low, high = 0x80, 0xBF
            pending = pending - 1
            if pending == 0 then sequences = sequences + 1 end
        end
    end
    return true, sequences
end

local function HasMark(bytes, at)
    local first, second, third = bytes:byte(at + 1, at + 3)
    if not second then return false end
    return (first == 0xFF and second == 0xFE) or (first == 0xFE and second == 0xFF) or
        (first == 0xEF and second == 0xBB and third == 0xBF)
end

-- The notes ---------------------------------------------------------------------------------

-- The notes of a record of `bytes` whose texts are `parts`, by name. With fixed framing zero
-- bytes after the second text's NUL are padding, so only others make bytes_after_end.
local function NotesOf(bytes, parts, framing, complete)
    local count = #bytes
    local found = {}
    if count % 2 == 1 then found.odd_length = true end
    if count > kFieldBytes and not parts.fieldHoldsNul then found.first_ran_on = true end
    if count >= kFieldBytes and not parts.secondEnded then found.second_not_ended = true end
    if parts.afterEnd > 0 and (framing ~= kFixed or
            bytes:find("[^\0]", count - parts.afterEnd + 1)) then
        found.bytes_after_end = true
    end
    if count < kFieldBytes then found.short_read = true end
    local malformed = next(found) ~= nil

    local census = Census(bytes, malformed)
    if malformed then
        local text, sequences = Utf8Text(bytes)
        local evidence = census.asciiPairs + sequences
        if text and evidence >= 2 and evidence > census.littleEndianText then
            found.looks_like_utf8 = true
        end
    end
    if census.bigEndianText >= 2 and 2 * census.bigEndianText > census.nonNulUnits then
        found.looks_like_utf16be = true
    end
    if HasMark(bytes, 0) or HasMark(bytes, kFieldBytes) then found.byte_order_mark = true end
    if not complete then found.incomplete = true end
    return found
end

-- The texts of the record `bytes`, which stands at `at` in `tvb`.
local function PartsOf(tvb, at, bytes)
    local count = #bytes
    local fieldStop = math.min(count, kFieldBytes)
    local fieldEnd, fieldOdd = TextSpan(bytes, 0, fieldStop)
    local secondEnd, secondOdd, secondEnded = TextSpan(bytes, kFieldBytes, count)
    local parts = { fieldHoldsNul = NulUnitAt(bytes, 0, fieldStop - fieldStop % 2) ~= nil }
    parts.second = Decode(tvb, at, bytes, kFieldBytes, secondEnd, secondOdd)
    -- A field of 20 units without a NUL: the first text runs on to where the second one ends.
    local fieldUnits = fieldEnd / 2 + (fieldOdd and 1 or 0)
    if fieldUnits == kFieldBytes / 2 and count > kFieldBytes then
        parts.first = Decode(tvb, at, bytes, 0, secondEnd, secondOdd)
    else
        parts.first = Decode(tvb, at, bytes, 0, fieldEnd, fieldOdd)
    end
    -- Only a NUL leaves bytes behind where the second text stopped.
    local stoppedAt = secondEnd + (secondOdd and 2 or 0)
    parts.secondEnded = stoppedAt < count
    parts.afterEnd = stoppedAt + 2 < count and count - stoppedAt - 2 or 0
    return parts
end

-- Showing a record ----------------------------------------------------------------------------

local kInfoLength = 200

local function ShowRecord(tvb, at, bytes, pinfo, tree, framing, complete)
    local count = #bytes
    local parts = PartsOf(tvb, at, bytes)
    local text = parts.first .. ":" .. parts.second
    local found = NotesOf(bytes, parts, framing, complete)

    local range = tvb:range(at, count)
    local item = tree:add(tarnwick, range)
    item:append_text(": " .. text)
    item:add(fields.bytes, range, count)
    item:add(fields.complete, complete)
    item:add(fields.first, parts.first)
    item:add(fields.second, parts.second)
    item:add(fields.text, text)
    item:add(fields.second_ended, parts.secondEnded)
    item:add(fields.after_end, parts.afterEnd)
    for _, kind in ipairs(noteKinds) do
        local name = kind[1]
        if found[name] then
            item:add(fields.note, name)
            item:add_proto_expert_info(experts[name])
        end
    end

    -- The first record of a frame replaces what TCP wrote there; the next ones follow it.
    if not pinfo.private.tarnwick_records then
        pinfo.cols.info:set(text)
        pinfo.private.tarnwick_records = "1"
    elseif #tostring(pinfo.cols.info) < kInfoLength then
        pinfo.cols.info:append(" | " .. text)
    end
end

-- Framing ---------------------------------------------------------------------------------

-- The size of the record that starts at `from` in `bytes` and whether it is whole, or nil when
-- the bytes hold only the start of one.
local function RecordSize(bytes, from, framing)
    local left = #bytes - from
    if framing == kSegment then return left, true end
    if framing == kFixed then
        local size = math.max(1, math.min(tarnwick.prefs.record_size, kLargestRecord))
        if left >= size then return size, true end
        return nil
    end
    -- From offset 40 of the record on, the first NUL code unit at an even offset ends it.
    local at = from + kFieldBytes
    local stop = from + math.min(left, kLargestRecord)
    while true do
        local found = bytes:find("\0\0", at + 1, true)
        if not found or found + 1 > stop then break end
        if (found - 1 - from) % 2 == 0 then return found + 1 - from, true end
        at = found
    end
    if left >= kLargestRecord then return kLargestRecord, false end
    return nil
end

local finField = Field.new("tcp.flags.fin")
local resetField = Field.new("tcp.flags.reset")
local streamField = Field.new("tcp.stream")

-- What a stream's direction holds of a record still being put together (first pass only), and
-- the records left at the end of a stream, by the frame that ended it.
local pending = {}
local leftovers = {}

-- The key of one direction of the frame's stream: from its source, or towards it.
local function DirectionKey(pinfo, towardsSource)
    local stream = streamField()
    local address, port = pinfo.src, pinfo.src_port
    if towardsSource then address, port = pinfo.dst, pinfo.dst_port end
    return tostring(stream and stream.value) .. " " .. tostring(address) .. " " .. tostring(port)
end

local function StreamEnds()
    local fin, reset = finField(), resetField()
    return (fin and fin.value) or (reset and reset.value)
end

function tarnwick.dissector(tvb, pinfo, tree)
    local length = tvb:len()
    if length == 0 then return 0 end
    pinfo.cols.protocol = "Tarnwick"
    local framing = tarnwick.prefs.framing
    local bytes = tvb:raw(0, length)
    local key = DirectionKey(pinfo)
    local offset = 0
    while offset < length do
        local size, whole = RecordSize(bytes, offset, framing)
        if not size then
            if StreamEnds() then
                ShowRecord(tvb, offset, bytes:sub(offset + 1), pinfo, tree, framing, false)
                break
            end
            if not pinfo.visited then pending[key] = bytes:sub(offset + 1) end
            pinfo.desegment_offset = offset
            pinfo.desegment_len = DESEGMENT_ONE_MORE_SEGMENT
            return length
        end
        ShowRecord(tvb, offset, bytes:sub(offset + 1, offset + size), pinfo, tree, framing, whole)
        offset = offset + size
    end
    if not pinfo.visited then pending[key] = nil end
    return length
end

-- A stream that ends in a frame without data (a FIN or a reset alone) leaves what it held of
-- a record to this one, which looks at every frame after the others. Only the frame that
-- ended it keeps the record, so that a second pass shows it there again.
local streamEnd = Proto("tarnwick_end", "Tarnwick record left at the end of a stream")

function streamEnd.dissector(tvb, pinfo, tree)
    if not pinfo.visited and StreamEnds() then
        -- A FIN ends its own direction; a reset, from either end, ends both.
        local key = DirectionKey(pinfo)
        if not pending[key] and resetField().value then key = DirectionKey(pinfo, true) end
        if pending[key] then
            leftovers[pinfo.number] = pending[key]
            pending[key] = nil
        end
    end
    local left = leftovers[pinfo.number]
    if not left then return end
    local shown = ByteArray.new(left, true):tvb("Tarnwick record left at the end")
    pinfo.cols.protocol = "Tarnwick"
    ShowRecord(shown, 0, left, pinfo, tree, tarnwick.prefs.framing, false)
end
register_postdissector(streamEnd)

-- Ports ---------------------------------------------------------------------------------------

local tcpPorts = DissectorTable.get("tcp.port")
local registeredPort = kDefaultPort
tcpPorts:add(registeredPort, tarnwick)
tcpPorts:add_for_decode_as(tarnwick)

function tarnwick.prefs_changed()
    if tarnwick.prefs.port ~= registeredPort then
        tcpPorts:remove(registeredPort, tarnwick)
        registeredPort = tarnwick.prefs.port
        if registeredPort ~= 0 then tcpPorts:add(registeredPort, tarnwick) end
    end
end
