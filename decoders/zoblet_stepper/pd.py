##
## zoblet-dio's sigrok decoders. MIT License, as the rest of zoblet-dio.
##

import sigrokdecode as srd

# The sequencer's cycle, phase 1 to 7: each pattern follows the one before, and phase 1 follows 7.
CYCLE = (0x37, 0x36, 0x2E, 0x26, 0x25, 0x24, 0x3C)
ENABLES = 0x24 # PA2 and PA5: both high drive the windings
# No step for this long is a standstill: longer than the slowest step the panel makes (99 ms).
STANDSTILL = 0.25

DIRECTIONS = {1: ('Clockwise', 'CW'), -1: ('Counter-clockwise', 'CCW')}

class Ann:
    STEP, HOLD, RELEASE, RATE, RUN, MISSED = range(6)

class Decoder(srd.Decoder):
    api_version = 3
    id = 'zoblet_stepper'
    name = 'Stepper phases'
    longname = 'Stepper motor phase patterns (zoblet-dio stepper board)'
    desc = 'Steps, direction, rate and missed steps from a seven-phase cycle.'
    license = 'mit'
    inputs = ['logic']
    outputs = []
    tags = ['Embedded/industrial']
    channels = tuple({'id': 'p%d' % bit, 'name': 'P%d' % bit, 'desc': 'Phase line PA%d' % bit}
                     for bit in range(6))
    optional_channels = tuple({'id': 'p%d' % bit, 'name': 'P%d' % bit,
                               'desc': 'PA%d, not connected on the board' % bit} for bit in (6, 7))
    annotations = (
        ('step', 'Step'),
        ('hold', 'Phase taken'),
        ('release', 'Released'),
        ('rate', 'Rate'),
        ('run', 'Run'),
        ('missed', 'Missed step'),
    )
    annotation_rows = (
        ('steps', 'Steps', (Ann.STEP, Ann.HOLD, Ann.RELEASE)),
        ('rates', 'Rate', (Ann.RATE,)),
        ('runs', 'Runs', (Ann.RUN,)),
        ('warnings', 'Warnings', (Ann.MISSED,)),
    )

    def __init__(self):
        self.reset()

    def reset(self):
        self.samplerate = None
        self.phase = None      # index into CYCLE of the phase the rotor holds
        self.position = 0      # steps since the record's start, clockwise counted positive
        self.last_step = None  # sample of the last step
        self.run = None        # [direction, sample of its first step, steps]

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)

    def metadata(self, key, value):
        if key == srd.SRD_CONF_SAMPLERATE:
            self.samplerate = value

    def decode(self):
        changes = [{line: 'e'} for line in range(8)]
        first = self.pattern(self.wait({'skip': 0}))
        if first in CYCLE:
            self.take(first)
        while True:
            if self.run is not None and self.samplerate:
                pins = self.wait(changes + [{'skip': self.standstill_samples()}])
                if self.matched[-1]:
                    self.end_run()
                    continue
            else:
                pins = self.wait(changes)
            self.take(self.pattern(pins))

    @staticmethod
    def pattern(pins):
        # A line left out reads 255, and counts as low.
        return sum(1 << line for line in range(8) if pins[line] == 1)

    def standstill_samples(self):
        return max(1, int(self.samplerate * STANDSTILL) - (self.samplenum - self.last_step))

    def take(self, pattern):
        now = self.samplenum
        if pattern & ENABLES != ENABLES:
            self.end_run()
            self.put(now, now, self.out_ann, [Ann.RELEASE, ['Released (0x%02X)' % pattern, 'Released', 'R']])
            return
        held, self.phase = self.phase, CYCLE.index(pattern) if pattern in CYCLE else None
        if held is None:
            if self.phase is not None:
                self.put(now, now, self.out_ann, [Ann.HOLD, ['Phase %d taken' % (self.phase + 1),
                                                             'Phase %d' % (self.phase + 1), 'P']])
        elif self.phase is None:
            self.missed(now, 'Missed step: 0x%02X is no phase of the cycle' % pattern)
        elif self.phase == (held + 1) % len(CYCLE):
            self.step(1)
        elif self.phase == (held - 1) % len(CYCLE):
            self.step(-1)
        elif self.phase != held:
            self.missed(now, 'Missed step: phase %d to phase %d' % (held + 1, self.phase + 1))

    def step(self, direction):
        now = self.samplenum
        if self.run is not None and self.run[0] != direction:
            self.end_run()
        self.position += direction
        name, short = DIRECTIONS[direction]
        self.put(now, now, self.out_ann, [Ann.STEP, [
            '%s step to phase %d, position %d' % (name, self.phase + 1, self.position),
            '%s %d' % (short, self.phase + 1), short]])
        if self.run is None:
            self.run = [direction, now, 0]
        elif self.samplerate:
            rate = self.samplerate / (now - self.last_step)
            self.put(self.last_step, now, self.out_ann, [Ann.RATE, ['%.1f steps/s' % rate, '%.0f' % rate]])
        self.run[2] += 1
        self.last_step = now

    def missed(self, now, text):
        self.end_run()
        self.put(now, now, self.out_ann, [Ann.MISSED, [text, 'Missed step', 'M']])

    def end_run(self):
        if self.run is None:
            return
        direction, first, steps = self.run
        self.run = None
        name, short = DIRECTIONS[direction]
        rate = ''
        if self.samplerate and steps > 1:
            rate = ' at %.1f steps/s' % ((steps - 1) * self.samplerate / (self.last_step - first))
        self.put(first, self.last_step, self.out_ann, [Ann.RUN, [
            '%s, %d step%s%s' % (name, steps, '' if steps == 1 else 's', rate),
            '%s %d' % (short, steps)]])
