##
## zoblet-dio's sigrok decoders. MIT License, as the rest of zoblet-dio.
##

import sigrokdecode as srd

# Execution times of the HD44780U at fcp = 270 kHz (datasheet, Table 6), in microseconds, and
# the waits of its initialisation by instruction after the first and second function set.
INSTRUCTION_TIME = 37
CLEAR_OR_HOME_TIME = 1520
FIRST_FUNCTION_SET_TIME = 4100
SECOND_FUNCTION_SET_TIME = 100

CLEAR_DISPLAY = 0x01
RETURN_HOME = 0x02
ENTRY_MODE_SET = 0x04
DISPLAY_CONTROL = 0x08
CURSOR_OR_DISPLAY_SHIFT = 0x10
FUNCTION_SET = 0x20
SET_CGRAM_ADDRESS = 0x40
SET_DDRAM_ADDRESS = 0x80

# Where the address counter turns round, as in the datasheet's DDRAM map.
LAST_OF_LINE_1 = 0x27
FIRST_OF_LINE_2 = 0x40
LAST_OF_LINE_2 = 0x67
LAST_OF_ONE_LINE = 0x4F

# The characters of ROM code A00 that differ from ASCII or lie past it: 0xA1-0xDF and
# 0xE0-0xFF. 0xFE shows nothing.
KATAKANA = ('。', '「', '」', '、', '・', 'ヲ', 'ァ', 'ィ', 'ゥ', 'ェ', 'ォ', 'ャ', 'ュ', 'ョ', 'ッ',
            'ー', 'ア', 'イ', 'ウ', 'エ', 'オ', 'カ', 'キ', 'ク', 'ケ', 'コ', 'サ', 'シ', 'ス', 'セ', 'ソ',
            'タ', 'チ', 'ツ', 'テ', 'ト', 'ナ', 'ニ', 'ヌ', 'ネ', 'ノ', 'ハ', 'ヒ', 'フ', 'ヘ', 'ホ', 'マ',
            'ミ', 'ム', 'メ', 'モ', 'ヤ', 'ユ', 'ヨ', 'ラ', 'リ', 'ル', 'レ', 'ロ', 'ワ', 'ン', '゛', '゜')
SYMBOLS = ('α', 'ä', 'β', 'ε', 'μ', 'σ', 'ρ', 'g', '√', '⁻¹', 'j', 'ˣ', '¢', '£', 'ñ', 'ö',
           'p', 'q', 'θ', '∞', 'Ω', 'ü', 'Σ', 'π', 'x̄', 'y', '千', '万', '円', '÷', None, '█')
A00_SPECIAL = {0x5C: '¥', 0x7E: '→', 0x7F: '←'}

class Pin:
    D0, D7, RS, E, RW = 0, 7, 8, 9, 10

class Ann:
    INSTRUCTION, CHARACTER, CGRAM_DATA, READ, WARNING = range(5)

def rom_character(code):
    '''The character that ROM code A00 shows for `code`, or None where it shows none.'''
    if code in A00_SPECIAL:
        return A00_SPECIAL[code]
    if 0x20 <= code <= 0x7F:
        return chr(code)
    if 0xA1 <= code <= 0xDF:
        return KATAKANA[code - 0xA1]
    if code >= 0xE0:
        return SYMBOLS[code - 0xE0]
    return None

def character_name(code):
    if code < 0x10:
        return 'CGRAM character %d' % (code % 8)
    character = rom_character(code)
    return "Character '%s'" % character if character is not None else 'Blank character'

def duration(microseconds):
    if microseconds < 1000:
        return '%d µs' % round(microseconds)
    return '%.2f ms' % (microseconds / 1000)

def on_off(flag):
    return 'on' if flag else 'off'

class Decoder(srd.Decoder):
    api_version = 3
    id = 'zoblet_lcd'
    name = 'HD44780 LCD'
    longname = 'HD44780 character LCD bus (zoblet-dio LCD board)'
    desc = 'Instructions, characters and timing faults on an HD44780 bus.'
    license = 'mit'
    inputs = ['logic']
    outputs = []
    tags = ['Display']
    channels = tuple({'id': 'd%d' % bit, 'name': 'DB%d' % bit, 'desc': 'Data line %d' % bit}
                     for bit in range(8)) + (
        {'id': 'rs', 'name': 'RS', 'desc': 'Register select: 1 data, 0 instruction'},
        {'id': 'e', 'name': 'E', 'desc': 'Enable: the byte is taken as it falls'},
    )
    optional_channels = (
        {'id': 'rw', 'name': 'R/W', 'desc': 'Read (1) or write (0); writes only when absent'},
    )
    annotations = (
        ('instruction', 'Instruction'),
        ('character', 'Character written'),
        ('cgram-data', 'CGRAM data'),
        ('read', 'Read'),
        ('warning', 'Warning'),
    )
    annotation_rows = (
        ('instructions', 'Instructions', (Ann.INSTRUCTION, Ann.READ)),
        ('characters', 'Characters', (Ann.CHARACTER, Ann.CGRAM_DATA)),
        ('warnings', 'Warnings', (Ann.WARNING,)),
    )

    def __init__(self):
        self.reset()

    def reset(self):
        self.samplerate = None
        self.strobe_start = None
        # The controller as power-on leaves it; the address counter is unknown until an
        # instruction sets it.
        self.eight_bit = True
        self.two_lines = False
        self.increment = True
        self.address = None
        self.in_cgram = False
        self.high_nibble = None
        self.setup_function_sets = 0
        self.busy_until = None
        self.previous = None # (falling edge, name, execution time) of the last instruction taken

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)

    def metadata(self, key, value):
        if key == srd.SRD_CONF_SAMPLERATE:
            self.samplerate = value

    def samples(self, microseconds):
        return -(-microseconds * self.samplerate // 1000000) if self.samplerate else 0

    def decode(self):
        while True:
            pins = self.wait({Pin.E: 'e'})
            if pins[Pin.E]:
                self.strobe_start = self.samplenum
            else:
                self.strobe(pins)

    def strobe(self, pins):
        start = self.strobe_start if self.strobe_start is not None else self.samplenum
        self.strobe_start = None
        bus = sum(pins[bit] << bit for bit in range(Pin.D0, Pin.D7 + 1))
        data = pins[Pin.RS] == 1
        # An optional line left out reads 255 (and has_channel() would hand back a reference to
        # True that it does not own, in libsigrokdecode 0.5.3).
        if pins[Pin.RW] == 1:
            what = 'Read data' if data else 'Read busy flag and address'
            self.put(start, self.samplenum, self.out_ann, [Ann.READ, [what, 'Read', 'R']])
            return
        if self.is_busy():
            self.ignored(start, data, bus)
            return
        if self.eight_bit:
            self.take(start, data, bus)
        elif self.high_nibble is None:
            self.high_nibble = (start, bus >> 4)
        else:
            first_start, high = self.high_nibble
            self.high_nibble = None
            self.take(first_start, data, high << 4 | bus >> 4)

    def is_busy(self):
        return self.busy_until is not None and self.samplenum < self.busy_until

    def ignored(self, start, data, bus):
        fall, name, time = self.previous
        after = duration((self.samplenum - fall) * 1e6 / self.samplerate)
        texts = ['Strobe %s after %s, which takes %s: the busy controller ignores %s'
                 % (after, name, duration(time), self.transfer_name(data, bus)),
                 'Too soon after %s' % name, 'Too soon', '!']
        self.put(fall, self.samplenum, self.out_ann, [Ann.WARNING, texts])

    def transfer_name(self, data, bus):
        if data:
            return 'data 0x%02X' % bus
        return 'instruction 0x%02X' % bus

    def take(self, start, data, byte):
        if data:
            name, texts, annotation = self.write_data(byte)
            time = INSTRUCTION_TIME
            self.setup_function_sets = 0
        else:
            name, texts, time = self.execute(byte)
            annotation = Ann.INSTRUCTION
        end = self.samplenum + self.samples(time)
        self.put(start, end, self.out_ann, [annotation, texts])
        self.busy_until = end
        self.previous = (self.samplenum, name, time)

    def write_data(self, byte):
        address = self.address
        self.move_address(self.increment)
        if self.in_cgram:
            where = ' at 0x%02X (character %d, row %d)' % (address, address // 8, address % 8) \
                    if address is not None else ''
            texts = ['CGRAM data 0b{:05b}{}'.format(byte & 0x1F, where), 'CGRAM 0x%02X' % byte]
            return 'the CGRAM write', texts, Ann.CGRAM_DATA
        where = ' at DDRAM 0x%02X' % address if address is not None else ''
        name, shown = character_name(byte), rom_character(byte)
        texts = ['%s (0x%02X)%s' % (name, byte, where), "'%s'" % shown if shown else name, shown or '0x%02X' % byte]
        return 'the write of 0x%02X' % byte, texts, Ann.CHARACTER

    def execute(self, byte):
        '''Applies an instruction; its name, its annotation's texts and its execution time.'''
        if byte & FUNCTION_SET and byte < SET_CGRAM_ADDRESS:
            return self.function_set(byte)
        self.setup_function_sets = 0
        if byte & SET_DDRAM_ADDRESS:
            self.address, self.in_cgram = byte & 0x7F, False
            return self.instruction('Set DDRAM address', ' 0x%02X' % self.address, 'DDA')
        if byte & SET_CGRAM_ADDRESS:
            self.address, self.in_cgram = byte & 0x3F, True
            return self.instruction('Set CGRAM address', ' 0x%02X' % self.address, 'CGA')
        if byte & CURSOR_OR_DISPLAY_SHIFT:
            return self.shift(byte)
        if byte & DISPLAY_CONTROL:
            arguments = ', display %s, cursor %s, blink %s' % (on_off(byte & 0x04), on_off(byte & 0x02),
                                                               on_off(byte & 0x01))
            return self.instruction('Display control', arguments, 'DC')
        if byte & ENTRY_MODE_SET:
            self.increment = bool(byte & 0x02)
            arguments = ', %s, %s' % ('increment' if self.increment else 'decrement',
                                      'display shift' if byte & 0x01 else 'no display shift')
            return self.instruction('Entry mode set', arguments, 'EMS')
        if byte & RETURN_HOME:
            self.address, self.in_cgram = 0, False
            return self.instruction('Return home', '', 'HOME', CLEAR_OR_HOME_TIME)
        if byte & CLEAR_DISPLAY:
            self.address, self.in_cgram, self.increment = 0, False, True
            return self.instruction('Clear display', '', 'CLR', CLEAR_OR_HOME_TIME)
        return self.instruction('No instruction', ' (0x00)', 'NOP', 0)

    def instruction(self, name, arguments, short, time=INSTRUCTION_TIME):
        shorter = [short + arguments] if arguments else []
        return name, [name + arguments] + shorter + [name, short], time

    def function_set(self, byte):
        self.eight_bit = bool(byte & 0x10)
        self.two_lines = bool(byte & 0x08)
        self.high_nibble = None
        # A font of 5 x 10 dots is there only in one-line mode.
        tall = byte & 0x04 and not self.two_lines
        arguments = ', %s, %s, %s' % ('8-bit' if self.eight_bit else '4-bit',
                                      '2 lines' if self.two_lines else '1 line',
                                      '5x10 dots' if tall else '5x8 dots')
        self.setup_function_sets += 1
        time = {1: FIRST_FUNCTION_SET_TIME, 2: SECOND_FUNCTION_SET_TIME}.get(self.setup_function_sets,
                                                                             INSTRUCTION_TIME)
        return self.instruction('Function set', arguments, 'FS', time)

    def shift(self, byte):
        right = byte & 0x04
        if byte & 0x08:
            return self.instruction('Display shift', ', right' if right else ', left', 'DS')
        self.move_address(right)
        return self.instruction('Cursor shift', ', right' if right else ', left', 'CS')

    def move_address(self, up):
        if self.address is None:
            return
        address, step = self.address, 1 if up else -1
        if self.in_cgram:
            self.address = (address + step) & 0x3F
            return
        turns = {(True, LAST_OF_LINE_1): FIRST_OF_LINE_2, (True, LAST_OF_LINE_2): 0,
                 (False, FIRST_OF_LINE_2): LAST_OF_LINE_1, (False, 0): LAST_OF_LINE_2} \
                if self.two_lines else {(True, LAST_OF_ONE_LINE): 0, (False, 0): LAST_OF_ONE_LINE}
        self.address = turns.get((bool(up), address), (address + step) & 0x7F)
