-- Tarnwick's record in Wireshark and tshark: what a client sends to the server Tarnwick stands in
-- for, read as tarnwick-listen reads it. A record is a 40-byte field holding the first text and,
-- from byte 40, the second text, both UTF-16LE and each ended by a NUL code unit; the first text
-- runs on into the second when its field holds no NUL. Each record shows its two texts, its
-- display text (first:second, as the window shows it) and the notes tarnwick-listen --diagnose
-- gives, as fields a display filter can use and as expert info.
--
-- Only what the client sends (towards the server's port) is a record; what the server sends back
-- is left to Wireshark's data dissector, undecoded and unjudged. Nothing here runs for a frame
-- outside the server port's streams.

local kFieldBytes = 40
local kDefaultPort = 6802
-- The largest record: a layout record that reaches it without its NUL code unit is shown as it
-- stands, incomplete, and the next record starts with the next byte, as tarnwick-listen does.
local kLargestRecord = 1024 * 1024
-- Wireshark's own value, which its Lua does not name.
local kUtf16Le = ENC_UTF_16 + ENC_LITTLE_ENDIAN

local find, byte, sub, gsub = string.find, string.byte, string.sub, string.gsub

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
    length = ProtoField.uint32("tarnwick.length", "Length", base.DEC, nil, nil,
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
        "How many bytes follow the second text's NUL code unit"),
    note = ProtoField.string("tarnwick.note", "Note", base.ASCII,
        "A way in which the bytes are not one well-formed record"),
    unread = ProtoField.uint32("tarnwick.unread", "Bytes not read", base.DEC, nil, nil,
        "Bytes of a record that spans segments, which only TCP reassembly puts together"),
    unfinished = ProtoField.uint32("tarnwick.unfinished", "Bytes so far", base.DEC, nil, nil,
        "Bytes of a record whose end has not come yet: TCP hands the record over when it ends"),
    text_so_far = ProtoField.string("tarnwick.text_so_far", "Display text so far", base.UNICODE,
        "The display text of the record's first bytes, before its end has come"),
}
tarnwick.fields = fields

-- The notes in the order tarnwick-listen lists them: name, expert group and severity, and what
-- the note says. A record that breaks the layout breaks the protocol (Wireshark's malformed
-- group is for a dissector that gave up, which this one never does); a stream that ended inside
-- a record is one whose reassembly did not come to an end.
local protocolGroup = expert.group.PROTOCOL
local warn = expert.severity.WARN
local noteKinds = {
    { "odd_length", protocolGroup, warn,
        "an odd number of bytes: the last byte is a code unit of its own" },
    { "first_ran_on", protocolGroup, warn,
        "no NUL code unit in bytes 0-39, so the first text runs on into the second" },
    { "second_not_ended", protocolGroup, warn, "no NUL code unit after the second text" },
    { "bytes_after_end", protocolGroup, warn,
        "bytes after the second text's NUL: more than one record, or padding" },
    { "short_read", protocolGroup, warn, "fewer bytes than the first text's field of 40" },
    { "looks_like_utf8", protocolGroup, warn,
        "the bytes are UTF-8 or ASCII text rather than UTF-16LE" },
    { "looks_like_utf16be", protocolGroup, warn,
        "most units have their zero byte first: UTF-16BE, or UTF-16LE one byte off" },
    { "byte_order_mark", protocolGroup, expert.severity.NOTE,
        "a text starts with a byte order mark, which the display text keeps as a character" },
    { "incomplete", expert.group.REASSEMBLE, warn,
        "the stream ended before the record was whole, or it reached 1 MiB without its NUL" },
}
local experts = {}
for _, kind in ipairs(noteKinds) do
    local name, group, severity, says = table.unpack(kind)
    experts[name] = ProtoExpert.new("tarnwick." .. name, name .. ": " .. says, group, severity)
end
experts.needs_reassembly = ProtoExpert.new("tarnwick.needs_reassembly",
    "A record spans segments, and TCP reassembly is off: records need it "
    .. "(Preferences, Protocols, TCP, \"Allow subdissector to reassemble TCP streams\")",
    expert.group.REASSEMBLE, warn)
tarnwick.experts = experts

-- Decoding ---------------------------------------------------------------------------------

-- The 0-based offset of the first NUL code unit (two zero bytes at an even offset from `base`)
-- of `bytes` at or after `from` and before `stop`, or nil.
local function NulUnitAt(bytes, from, stop, base)
    local at = find(bytes, "\0\0", from + 1, true)
    while at do
        local offset = at - 1
        if offset + 2 > stop then return nil end
        if (offset - base) % 2 == 0 then return offset end
        -- The high byte of a unit and a zero after it (text, then its NUL): a third zero makes
        -- the next unit the NUL.
        if offset + 3 > stop then return nil end
        if byte(bytes, at + 2) == 0 then return offset + 1 end
        at = find(bytes, "\0\0", at + 2, true)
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
    local pairsEnd = stop - (stop - from) % 2
    local nul = NulUnitAt(bytes, from, pairsEnd, from)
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

-- Control characters, the backslash and the line ends U+0085, U+2028 and U+2029 as
-- tarnwick-listen's plain lines write them.
local infoEscapes = { ["\\"] = "\\\\", ["\n"] = "\\n", ["\r"] = "\\r", ["\t"] = "\\t",
    ["\127"] = "\\x7f", ["\194\133"] = "\\u{0085}", ["\226\128\168"] = "\\u{2028}",
    ["\226\128\169"] = "\\u{2029}" }
for code = 0, 31 do
    local character = string.char(code)
    infoEscapes[character] = infoEscapes[character] or string.format("\\x%02x", code)
end

-- A text as the Info column shows it: on one line, escaped as tarnwick-listen's plain lines are.
local function InfoText(text)
    if not text:find("[\0\1-\31\127\\\194\226]") then return text end
    return (text:gsub("[\0\1-\31\127\\]", infoEscapes):gsub("\194\133", infoEscapes)
        :gsub("\226\128[\168\169]", infoEscapes))
end

-- Unit by unit: a surrogate pair is its character, a lone surrogate U+FFFD in the text, and the
-- text for the Info column with a lone surrogate \u{xxxx}, as tarnwick-listen's plain lines
-- write it.
local function DecodeUnits(bytes, from, stop)
    local text, shown, run = {}, {}, {}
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
        if unit >= 0xD800 and unit <= 0xDFFF then
            text[#text + 1] = "\239\191\189"
            shown[#shown + 1] = InfoText(table.concat(run)) .. string.format("\\u{%04x}", unit)
            run = {}
        else
            local character = Utf8Of(unit)
            text[#text + 1] = character
            run[#run + 1] = character
        end
    end
    shown[#shown + 1] = InfoText(table.concat(run))
    return table.concat(text), table.concat(shown)
end

-- UTF-8 of the units of bytes[from, stop), which stand at `at` in `tvb`, with the odd unit, and
-- the Info column's text where it is not the text escaped (a lone surrogate) or nil.
-- Wireshark's own (faster) decoding only where there is no surrogate: it drops the unit after a
-- lone high surrogate, and writes none as tarnwick-listen does.
local function Decode(tvb, at, bytes, from, stop, odd)
    local text, shown = "", nil
    if stop > from then
        if HoldsSurrogate(bytes, from, stop) then
            text, shown = DecodeUnits(bytes, from, stop)
        else
            text = tvb:range(at + from, stop - from):le_ustring()
        end
    end
    if odd then
        text = text .. Utf8Of(odd)
        if shown then shown = shown .. InfoText(Utf8Of(odd)) end
    end
    return text, shown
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

-- Whether the units of bytes[from, stop) are all ASCII (a low byte 1-127, a zero high byte): one
-- match of a pattern made once for each count of units, where a text is short.
local asciiPatterns = {}
local function AsciiUnits(bytes, from, stop)
    local units = (stop - from) / 2
    if units == 0 then return true end
    if units > 64 then
        local _, count = gsub(sub(bytes, from + 1, stop), "[\1-\127]\0", "")
        return count == units
    end
    local pattern = asciiPatterns[units]
    if not pattern then
        pattern = "^" .. string.rep("[\1-\127]\0", units)
        asciiPatterns[units] = pattern
    end
    return find(bytes, pattern, from + 1) ~= nil
end

-- Whether a well-formed record whose texts are both ASCII can hold a unit of UTF-16BE text: only
-- in the first text's field after its NUL (the rest of the record is the texts and their NULs).
local function FieldRestZero(bytes, spans)
    local after = find(bytes, "[^\0]", spans.fieldEnd + 3)
    return not after or after > kFieldBytes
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
    local first, second, third = byte(bytes, at + 1, at + 3)
    if not second then return false end
    return (first == 0xFF and second == 0xFE) or (first == 0xFE and second == 0xFF) or
        (first == 0xEF and second == 0xBB and third == 0xBF)
end

-- The notes ---------------------------------------------------------------------------------

local function Note(found, name)
    found = found or {}
    found[#found + 1] = name
    return found
end

-- The names of the notes of the record `bytes` whose texts end as `spans` says, in
-- tarnwick-listen's order, or nil for none. With fixed framing zero bytes after the second
-- text's NUL are padding, so only others make bytes_after_end. The census of units is taken only
-- where its verdicts can apply: on a malformed record, or one that may hold a unit whose high
-- byte is not zero (`plain` false: texts that are not ASCII, or bytes in the field after the
-- first text's NUL).
local function NotesOf(bytes, spans, framing, complete, plain)
    local count = #bytes
    local found
    if count % 2 == 1 then found = Note(found, "odd_length") end
    if count > kFieldBytes and not spans.fieldHoldsNul then found = Note(found, "first_ran_on") end
    if count >= kFieldBytes and not spans.secondEnded then
        found = Note(found, "second_not_ended")
    end
    if spans.afterEnd > 0 and (framing ~= kFixed or
            find(bytes, "[^\0]", count - spans.afterEnd + 1)) then
        found = Note(found, "bytes_after_end")
    end
    if count < kFieldBytes then found = Note(found, "short_read") end
    local malformed = found ~= nil

    if malformed or not plain then
        local census = Census(bytes, malformed)
        if malformed then
            local text, sequences = Utf8Text(bytes)
            local evidence = census.asciiPairs + sequences
            if text and evidence >= 2 and evidence > census.littleEndianText then
                found = Note(found, "looks_like_utf8")
            end
        end
        if census.bigEndianText >= 2 and 2 * census.bigEndianText > census.nonNulUnits then
            found = Note(found, "looks_like_utf16be")
        end
    end
    if HasMark(bytes, 0) or HasMark(bytes, kFieldBytes) then
        found = Note(found, "byte_order_mark")
    end
    if not complete then found = Note(found, "incomplete") end
    return found
end

-- Where the texts of the record `bytes` end, in `spans` (kept from record to record). A layout
-- record that framing ended at its NUL (`ended`) needs no second search.
local spans = {}
local function SpansOf(bytes, ended)
    local count = #bytes
    local fieldStop = count < kFieldBytes and count or kFieldBytes
    local fieldEnd, fieldOdd, fieldEnded = TextSpan(bytes, 0, fieldStop)
    spans.fieldEnd, spans.fieldOdd = fieldEnd, fieldOdd
    -- Only read past byte 40, where the field's last byte is never odd.
    spans.fieldHoldsNul = fieldEnded
    local secondEnd, secondOdd
    if ended then
        secondEnd = count - 2
    else
        secondEnd, secondOdd = TextSpan(bytes, kFieldBytes, count)
    end
    spans.secondEnd, spans.secondOdd = secondEnd, secondOdd
    -- A field of 20 units without a NUL: the first text runs on to where the second one ends.
    spans.runsOn = not fieldEnded and count > kFieldBytes and
        fieldEnd + (fieldOdd and 2 or 0) == kFieldBytes
    -- Only a NUL leaves bytes behind where the second text stopped.
    local stoppedAt = secondEnd + (secondOdd and 2 or 0)
    spans.secondEnded = stoppedAt < count
    spans.afterEnd = stoppedAt + 2 < count and count - stoppedAt - 2 or 0
    return spans
end

-- Showing a record ----------------------------------------------------------------------------

-- The Info column shows the display texts of a frame's records up to about this many bytes.
local kInfoLength = 200

-- What one frame shows: the texts for its Info column.
local function NewShowing()
    return { info = {}, infoLength = 0 }
end

-- A text's field over the bytes it comes from, [from, stop) and its odd byte, of the record at
-- `at`: decoded by Wireshark where it is well formed, else `text` as this dissector decoded it.
local function AddText(item, field, tvb, at, from, stop, odd, wellFormed, text)
    local length = stop - from + (odd and 1 or 0)
    if length == 0 then
        item:add(field, tvb:range(at + from, 0), text)
    elseif wellFormed then
        item:add_packet_field(field, tvb:range(at + from, length), kUtf16Le)
    else
        item:add(field, tvb:range(at + from, length), text)
    end
end

-- The record's items: the record, its fields with the bytes each comes from, and its notes as
-- fields and as expert info. Wireshark decodes a text itself where it is `wellFormed` (no
-- surrogate, no odd byte).
local function ShowItems(tvb, at, count, tree, spans, complete, first, second, text, notes,
                         firstStop, firstOdd, wellFormed)
    local secondStop = spans.secondEnd
    local range = tvb:range(at, count)
    local item = tree:add(tarnwick, range, "Tarnwick record: " .. text)
    item:add(fields.length, range, count)
    item:add(fields.complete, range, complete)
    AddText(item, fields.first, tvb, at, 0, firstStop, firstOdd, wellFormed, first)
    if count > kFieldBytes then
        AddText(item, fields.second, tvb, at, kFieldBytes, secondStop, spans.secondOdd,
            wellFormed, second)
    else
        item:add(fields.second, tvb:range(at + count, 0), second)
    end
    item:add(fields.text, range, text)
    item:add(fields.second_ended, range, spans.secondEnded)
    if spans.afterEnd > 0 then
        item:add(fields.after_end, tvb:range(at + count - spans.afterEnd, spans.afterEnd),
            spans.afterEnd)
    else
        item:add(fields.after_end, range, 0)
    end
    if notes then
        for _, name in ipairs(notes) do
            item:add(fields.note, range, name)
            item:add_proto_expert_info(experts[name])
        end
    end
end

-- Shows the record of `count` bytes at `at` in `tvb`, whose bytes are `bytes`, and keeps its
-- display text for the frame's Info column.
local function ShowRecord(tvb, at, bytes, tree, showing, framing, complete, ended)
    local count = #bytes
    local spans = SpansOf(bytes, ended)
    local secondStop = spans.secondEnd
    local firstStop, firstOdd = spans.fieldEnd, spans.fieldOdd
    if spans.runsOn then firstStop, firstOdd = secondStop, spans.secondOdd end
    local firstAscii = not firstOdd and AsciiUnits(bytes, 0, firstStop)
    local secondAscii = not spans.secondOdd and
        (count <= kFieldBytes or AsciiUnits(bytes, kFieldBytes, secondStop))
    local plain = firstAscii and secondAscii and FieldRestZero(bytes, spans)
    local notes = NotesOf(bytes, spans, framing, complete, plain)
    local wantsInfo = showing.infoLength < kInfoLength
    if not showing.tree then
        -- Nothing to show it in (tshark's summary lines): its notes still count as expert info.
        if notes then
            for _, name in ipairs(notes) do tree:add_proto_expert_info(experts[name]) end
        end
        if not wantsInfo then return end
    end
    local first, second, firstShown, secondShown
    if firstAscii then
        first = gsub(sub(bytes, 1, firstStop), "\0", "")
    else
        first, firstShown = Decode(tvb, at, bytes, 0, firstStop, firstOdd)
    end
    if secondAscii then
        second = ""
        if count > kFieldBytes then
            second = gsub(sub(bytes, kFieldBytes + 1, secondStop), "\0", "")
        end
    else
        second, secondShown = Decode(tvb, at, bytes, kFieldBytes, secondStop, spans.secondOdd)
    end
    local text = first .. ":" .. second

    if showing.tree then
        ShowItems(tvb, at, count, tree, spans, complete, first, second, text, notes, firstStop,
            firstOdd, not (firstShown or secondShown or firstOdd or spans.secondOdd))
    end

    if wantsInfo then
        local shown
        if firstShown or secondShown then
            shown = (firstShown or InfoText(first)) .. ":" .. (secondShown or InfoText(second))
        else
            shown = InfoText(text)
        end
        showing.info[#showing.info + 1] = shown
        showing.infoLength = showing.infoLength + #shown + 3
    end
end

-- A record whose end has not come yet is shown by the text of its first bytes only, so that
-- a frame costs no more for a record that grows over many segments.
local kSoFarBytes = kFieldBytes + kInfoLength

-- The bytes of a record whose end is not in `tvb` (from `offset` on): a light item with the
-- display text so far, and no note, since most such records end in a later segment.
local function ShowUnfinished(tvb, offset, tree, showing)
    local wantsInfo = showing.infoLength < kInfoLength
    if not showing.tree and not wantsInfo then return end
    local count = tvb:len() - offset
    local bytes = tvb:raw(offset, math.min(count, kSoFarBytes))
    local spans = SpansOf(bytes, false)
    local firstStop, firstOdd = spans.fieldEnd, spans.fieldOdd
    if spans.runsOn then firstStop, firstOdd = spans.secondEnd, spans.secondOdd end
    local first, firstShown = Decode(tvb, offset, bytes, 0, firstStop, firstOdd)
    local second, secondShown = "", nil
    if #bytes > kFieldBytes then
        second, secondShown = Decode(tvb, offset, bytes, kFieldBytes, spans.secondEnd,
            spans.secondOdd)
    end
    local text = first .. ":" .. second
    if showing.tree then
        local range = tvb:range(offset, count)
        local item = tree:add(tarnwick, range, "Tarnwick record so far (" .. count ..
            " bytes, its end not yet come): " .. text)
        item:add(fields.unfinished, range, count)
        item:add(fields.text_so_far, range, text)
    end
    if wantsInfo then
        showing.info[#showing.info + 1] = "[so far: " ..
            (firstShown or InfoText(first)) .. ":" .. (secondShown or InfoText(second)) .. "]"
    end
end

-- Framing ---------------------------------------------------------------------------------

-- What the first pass learns of each direction of a stream, by its addresses and ports: where
-- the search for a layout record's end goes on when TCP hands the record back with one more
-- segment, and whether reassembly being off has lost the place where records start. And the
-- frames that start in the middle of a record that way.
local resumeAt, lostPlace, midRecord = {}, {}, {}
-- The last time TCP handed over each direction's bytes on the first pass, while a layout
-- record's end had not come: the frame, the bytes handed over and where the record starts in
-- them (also by the frame: `heldIn`). What is left here when the first pass ends is the
-- record the stream left unfinished, which a second pass shows where TCP hands the same bytes
-- over. Layout framing asks TCP for each next segment, so that none comes unseen. A record that
-- starts after another one ended in the bytes handed over also keeps its bytes (no more than
-- the last segment's): a second pass gets the record before it alone, reassembled, and the
-- rest of that segment never.
local lastHeld, heldIn = {}, {}

function tarnwick.init()
    resumeAt, lostPlace, midRecord = {}, {}, {}
    lastHeld, heldIn = {}, {}
end

local function Hold(key, held)
    local before = lastHeld[key]
    if before then heldIn[before.frame] = nil end
    lastHeld[key] = held
    if held then heldIn[held.frame] = held end
end

-- Where the record starts that the stream left unfinished in frame `number`, if TCP hands over
-- the same `length` bytes as on the first pass; else nil.
local function UnfinishedAt(number, length)
    local held = heldIn[number]
    if held and held.length == length then return held.offset end
    return nil
end

-- The bytes of the record the stream left unfinished in frame `number`, if TCP hands over the
-- `length` bytes that ended just before it; else nil.
local function UnfinishedAfter(number, length)
    local held = heldIn[number]
    if held and held.offset == length and held.length > length then return held.bytes end
    return nil
end

local function DirectionKey(pinfo)
    return tostring(pinfo.src) .. " " .. pinfo.src_port .. " " .. tostring(pinfo.dst) .. " " ..
        pinfo.dst_port
end

-- The size of the record that starts at `from`, whether it is whole and whether it ended at its
-- NUL code unit; or nil and how many more bytes it needs at least (nil: unknown). `bytes` are
-- the tvb's from `base` on; the search for a NUL starts no earlier than `searchFrom`.
local function RecordSize(bytes, base, from, length, framing, recordSize, searchFrom)
    local left = length - from
    if framing == kSegment then return left, true, false end
    if framing == kFixed then
        if left >= recordSize then return recordSize, true, false end
        return nil, recordSize - left
    end
    -- From offset 40 of the record on, the first NUL code unit at an even offset ends it.
    local stop = left < kLargestRecord and length or from + kLargestRecord
    local at = from + kFieldBytes
    if searchFrom and searchFrom > at then
        -- A NUL code unit may start at the last byte searched before.
        at = searchFrom - (searchFrom - from) % 2
    end
    local nul = NulUnitAt(bytes, at - base, stop - base, from - base)
    if nul then return nul + base + 2 - from, true, true end
    if left >= kLargestRecord then return kLargestRecord, false, false end
    -- Each next segment, even short of the field and a NUL: so that the last bytes of a stream
    -- that leaves the record unfinished reach the dissector too.
    return nil, nil
end

-- The bytes from `offset` on, which without reassembly cannot be read as a record.
local function ShowUnread(tvb, offset, tree, what)
    local count = tvb:len() - offset
    local range = tvb:range(offset, count)
    local item = tree:add(tarnwick, range, "Tarnwick: " .. count .. " bytes " .. what)
    item:add(fields.unread, range, count)
    item:add_proto_expert_info(experts.needs_reassembly)
end

local dataDissector = Dissector.get("data")

function tarnwick.dissector(tvb, pinfo, tree)
    -- The server's port is the one the dissector was found by; what comes from it is the
    -- server's, and no record.
    if pinfo.dst_port ~= pinfo.match_uint then
        return dataDissector:call(tvb, pinfo, tree)
    end
    local length = tvb:len()
    if length == 0 then return 0 end
    pinfo.cols.protocol = "Tarnwick"
    local framing = tarnwick.prefs.framing
    local recordSize = math.max(1, math.min(tarnwick.prefs.record_size, kLargestRecord))
    local key = DirectionKey(pinfo)
    local firstPass = not pinfo.visited
    local reassembles = pinfo.can_desegment > 0
    local showing = NewShowing()
    -- Wireshark's Lua has no other way to say that no tree is being built: then records show
    -- nothing but their notes and the Info column, which is what a summary line needs.
    showing.tree = not tostring(tree):find("has subtree=false", 1, true)

    -- Without reassembly a segment that continues a record cannot be read, nor can any after it.
    if not reassembles and framing ~= kSegment then
        if firstPass then midRecord[pinfo.number] = lostPlace[key] end
        if midRecord[pinfo.number] then
            ShowUnread(tvb, 0, tree, "after a record that spans segments")
            pinfo.cols.info:set("[not read: a record spans segments, and TCP reassembly is off]")
            return length
        end
    end

    -- A record that TCP hands back with more bytes was searched as far as its bytes went (if
    -- this is that record: its first bytes, and more of them). Only the bytes not searched yet
    -- are copied out of the tvb when the record grows large.
    local searchFrom
    local resume = firstPass and resumeAt[key]
    if resume then
        resumeAt[key] = nil
        if resume.searched < length and tvb:raw(0, #resume.head) == resume.head then
            searchFrom = resume.searched
        end
    end
    local base = 0
    if searchFrom and searchFrom > kLargestRecord / 16 then base = searchFrom - 1 end
    local bytes = tvb:raw(base, length - base)

    local offset = 0
    while offset < length do
        local size, whole, ended = RecordSize(bytes, base, offset, length, framing, recordSize,
            offset == 0 and searchFrom or nil)
        if not size then
            local needs = whole
            if reassembles then
                if framing == kLayout and not firstPass and
                        UnfinishedAt(pinfo.number, length) == offset then
                    -- The stream ended here, and the record with it.
                    ShowRecord(tvb, offset, tvb:raw(offset, length - offset), tree, showing,
                        framing, false, false)
                    break
                end
                if firstPass and framing == kLayout then
                    resumeAt[key] = { searched = length - offset,
                        head = tvb:raw(offset, math.min(16, length - offset)) }
                    Hold(key, { frame = pinfo.number, length = length, offset = offset,
                        bytes = offset > 0 and tvb:raw(offset, length - offset) or nil })
                end
                ShowUnfinished(tvb, offset, tree, showing)
                pinfo.desegment_offset = offset
                pinfo.desegment_len = needs or DESEGMENT_ONE_MORE_SEGMENT
                break
            else
                if firstPass then lostPlace[key] = true end
                ShowUnread(tvb, offset, tree, "of a record that goes on in the next segment")
                break
            end
        end
        local recordBytes
        if base == 0 then
            recordBytes = bytes:sub(offset + 1, offset + size)
        else
            recordBytes = tvb:raw(offset, size)
        end
        ShowRecord(tvb, offset, recordBytes, tree, showing, framing, whole, ended)
        offset = offset + size
    end

    if offset >= length then
        if firstPass then
            if lastHeld[key] then Hold(key, nil) end
        else
            local left = framing == kLayout and UnfinishedAfter(pinfo.number, length)
            if left then
                local leftTvb = ByteArray.new(left, true):tvb("Record left unfinished")
                ShowRecord(leftTvb, 0, left, tree, showing, framing, false, false)
            end
        end
    end
    if #showing.info > 0 then
        -- TCP fences the column after each part of a frame it hands over, so the texts of a
        -- second part follow the first's: with the same separator. (`pinfo.private` lasts for
        -- one dissection of one frame.)
        local texts = table.concat(showing.info, " | ")
        if pinfo.private.tarnwick_info then texts = " | " .. texts end
        pinfo.private.tarnwick_info = "1"
        pinfo.cols.info:set(texts)
    end
    return length
end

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
