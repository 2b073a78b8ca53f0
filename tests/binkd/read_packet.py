#!/usr/bin/env python3
"""Reads a FidoNet packet as FTS-0001 lays it out (with the zone and point
fields of type 2+, FSC-0039 and FSC-0048) and prints each message:

    read_packet.py PKT

A line "packet FROM -> TO" with the header's addresses, then for each
message "message FROM -> TO", "to: NAME", "from: NAME", "subject: TEXT",
the kludge lines as "kludge: TEXT", and the text's lines as "| LINE".
Ends with status 1, saying why, for a packet that breaks the layout.
"""
import struct
import sys


def fail(why):
    print("bad packet: " + why)
    sys.exit(1)


def cstring(data, at, most):
    """A NUL-ended field of at most `most` bytes with its NUL."""
    end = data.find(b"\0", at, at + most)
    if end < 0:
        fail("a field at %d has no NUL within %d bytes" % (at, most))
    return data[at:end].decode("latin-1"), end + 1


def main():
    data = open(sys.argv[1], "rb").read()
    if len(data) < 58 + 2:
        fail("shorter than its header and end")
    (orig_node, dest_node, year, month, day, hour, minute, second, _baud, ptype, orig_net,
     dest_net) = struct.unpack_from("<12H", data, 0)
    if ptype != 2:
        fail("packet type %d" % ptype)
    if not (0 <= month <= 11 and 1 <= day <= 31 and hour < 24 and minute < 60 and second < 60):
        fail("header date %d-%d-%d %d:%d:%d" % (year, month, day, hour, minute, second))
    cw_copy, = struct.unpack_from(">H", data, 0x28)
    cw, orig_zone, dest_zone, orig_point, dest_point = struct.unpack_from("<5H", data, 0x2C)
    if not (cw & 1 and cw == cw_copy):
        fail("not of type 2+: capability word %04x, its copy %04x" % (cw, cw_copy))
    print("packet %d:%d/%d.%d -> %d:%d/%d.%d" % (orig_zone, orig_net, orig_node, orig_point,
                                                 dest_zone, dest_net, dest_node, dest_point))
    at = 58
    while True:
        if at + 2 > len(data):
            fail("no end of packet")
        mtype, = struct.unpack_from("<H", data, at)
        if mtype == 0:
            break
        if mtype != 2 or at + 34 > len(data):
            fail("message type %d at %d" % (mtype, at))
        m_onode, m_dnode, m_onet, m_dnet, _attr, _cost = struct.unpack_from("<6H", data, at + 2)
        when = data[at + 14:at + 34]
        if when[19:20] != b"\0":
            fail("a date field not of 20 bytes")
        at += 34
        to_name, at = cstring(data, at, 36)
        from_name, at = cstring(data, at, 36)
        subject, at = cstring(data, at, 72)
        end = data.find(b"\0", at)
        if end < 0:
            fail("a message text without its NUL")
        text = data[at:end].decode("latin-1")
        at = end + 1
        lines = text.split("\r")
        kludges = [l[1:] for l in lines if l.startswith("\x01")]
        body = [l for l in lines if not l.startswith("\x01")]
        # The zones and points of a netmail are in its INTL, FMPT and TOPT lines.
        zo, zd = orig_zone, dest_zone
        po, pd = 0, 0
        for k in kludges:
            word = k.split(" ")
            if word[0] == "INTL" and len(word) == 3:
                zd = int(word[1].split(":")[0])
                zo = int(word[2].split(":")[0])
            elif word[0] == "FMPT":
                po = int(word[1])
            elif word[0] == "TOPT":
                pd = int(word[1])
        print("message %d:%d/%d.%d -> %d:%d/%d.%d" % (zo, m_onet, m_onode, po, zd, m_dnet, m_dnode, pd))
        print("to: " + to_name)
        print("from: " + from_name)
        print("subject: " + subject)
        for k in kludges:
            print("kludge: " + k)
        if body and body[-1] == "":
            body.pop()
        for line in body:
            print("| " + line)
    if at + 2 != len(data):
        fail("%d bytes after the end of packet" % (len(data) - at - 2))


main()
