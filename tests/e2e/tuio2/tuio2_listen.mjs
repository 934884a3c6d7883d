// A TUIO 2.0 client as applications embed it: tuio-client's Tuio20Client on
// a UDP receiver of our own (the package brings only a WebSocket one), which
// decodes each datagram with osc-js. Writes one JSON line per event the
// client reports (add, update, remove of a pointer; every refresh with the
// frame's dimension and source) and, to a second file, each datagram as hex.
//
//   node tuio2_listen.mjs PORT EVENTS_FILE DATAGRAMS_FILE
import dgram from 'node:dgram';
import fs from 'node:fs';
import { createRequire } from 'node:module';
// The package names its CommonJS build as main, which Node would read as a
// module for its "type"; its ES build is the one to import.
import { TuioReceiver, Tuio20Client } from 'tuio-client/dist/tuio-client.es.js';

const require = createRequire(import.meta.url);
const OSC = require('osc-js');

const [port, eventsFile, datagramsFile] = process.argv.slice(2);
const events = fs.openSync(eventsFile, 'a');
const datagrams = fs.openSync(datagramsFile, 'a');
const write = (record) => fs.writeSync(events, JSON.stringify(record) + '\n');

class UdpTuioReceiver extends TuioReceiver {
    constructor(udpPort) {
        super();
        this.udpPort = Number(udpPort);
    }
    connect() {
        this.socket = dgram.createSocket('udp4');
        this.socket.on('message', (message) => this.onDatagram(message));
        this.socket.bind(this.udpPort, '127.0.0.1', () => {
            this.isConnected = true;
            write({ event: 'ready' });
        });
    }
    disconnect() {
        this.socket.close();
        this.isConnected = false;
    }
    onDatagram(message) {
        fs.writeSync(datagrams, message.toString('hex') + '\n');
        const packet = new OSC.Packet();
        try {
            packet.unpack(new DataView(message.buffer, message.byteOffset, message.byteLength));
        } catch (error) {
            write({ event: 'undecodable', error: String(error) });
            return;
        }
        this.deliver(packet.value);
    }
    deliver(element) {
        if (element.bundleElements) {
            for (const inner of element.bundleElements) this.deliver(inner);
            return;
        }
        this.onOscMessage({ address: element.address, args: element.args });
    }
}

const round = (v) => Math.round(v * 1e6) / 1e6;
const pointer = (object) => {
    const p = object.pointer;
    return p ? { s: object.sessionId, x: round(p.position.x), y: round(p.position.y) } : { s: object.sessionId };
};

const client = new Tuio20Client(new UdpTuioReceiver(port));
client.addTuioListener({
    tuioAdd: (object) => write({ event: 'add', ...pointer(object) }),
    tuioUpdate: (object) => write({ event: 'update', ...pointer(object) }),
    tuioRemove: (object) => write({ event: 'remove', s: object.sessionId }),
    tuioRefresh: () => write({ event: 'refresh', dim: client.dim, source: client.source }),
});
client.connect();
process.on('SIGTERM', () => process.exit(0));
