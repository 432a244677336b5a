-- Run by ardour_session.py inside ardour7-lua (Dummy audio backend):
--
--   ardour7-lua ardour_session.lua -- create FOLDER NAME FORMAT SIGNAL_L SIGNAL_R
--   ardour7-lua ardour_session.lua -- reload FOLDER NAME FORMAT
--   ardour7-lua ardour_session.lua -- gui FOLDER NAME FORMAT SIGNAL_L SIGNAL_R
--
-- "gui" only saves a session for Ardour's own window to open (ardour_gui.py):
-- the signal's track with two instances of the plug-in.
--
-- Ardour does the work, Python judges it: every finding goes to standard
-- output as a tab-separated line (PARAM, READING, RENDER, SAVED) for the
-- driver.
-- A Lua error ends the process with a non-zero status.

local mode, folder, name, format = arg[1], arg[2], arg[3], arg[4]
assert (mode == "create" or mode == "reload" or mode == "gui",
        "usage: create|reload|gui FOLDER NAME FORMAT [SIGNAL_L SIGNAL_R]")

local rate = 48000

local pluginTypes = {
    vst2 = ARDOUR.PluginType.LXVST,
    vst3 = ARDOUR.PluginType.VST3,
    lv2 = ARDOUR.PluginType.LV2,
}
local pluginType = assert (pluginTypes[format], "unknown format " .. tostring (format))

-- Ardour hands VST2 and VST3 parameters over as 0..1 and LV2 properties in
-- the plug-in's own units; the test speaks in the plug-in's units.
local ranges = {
    ["Adjustment target"] = { -60.0, 0.0 },
    ["Adjustment gain"] = { -60.0, 60.0 },
    ["Enable adjustment gain"] = { 0.0, 1.0 },
    ["Sync group"] = { 0.0, 32.0 },
}

local function toHost (label, value)
    if format == "lv2" then
        return value
    end
    local range = assert (ranges[label], label)
    return (value - range[1]) / (range[2] - range[1])
end

--------------------------------------------------------------------------------
-- Float WAV files, as Ardour writes its sources: the samples sit in the
-- "data" chunk, wherever the other chunks put it.

local function dataChunk (file)
    local header = file:read (12)
    assert (header and #header == 12 and header:sub (1, 4) == "RIFF" and header:sub (9, 12) == "WAVE", "not a WAV file")
    local format
    while true do
        local chunk = file:read (8)
        assert (chunk and #chunk == 8, "no data chunk")
        local id, size = chunk:sub (1, 4), string.unpack ("<I4", chunk, 5)
        if id == "data" then
            assert (format == 3, "the samples are not 32-bit float")
            return file:seek (), size
        end
        local body = file:read (size + (size % 2))
        if id == "fmt " then
            format = string.unpack ("<I2", body)
            if format == 0xfffe then -- WAVE_FORMAT_EXTENSIBLE: the sub-format's first two bytes
                format = string.unpack ("<I2", body, 25)
            end
            assert (string.unpack ("<I2", body, 3) == 1, "a source file holds one channel")
            assert (string.unpack ("<I2", body, 15) == 32, "the samples are not 32-bit float")
        end
    end
end

local function readSamples (path)
    local file = assert (io.open (path, "rb"))
    local offset, size = dataChunk (file)
    file:seek ("set", offset)
    local bytes = file:read (size)
    file:close ()
    local samples = {}
    for i = 1, size // 4 do
        samples[i] = string.unpack ("<f", bytes, 4 * i - 3)
    end
    return samples
end

-- Ardour cannot import audio without its editor: the signal goes into the
-- sources of a silent region of the same length, in place.
local function writeSignal (path, rawPath)
    local raw = assert (io.open (rawPath, "rb")):read ("a")
    local file = assert (io.open (path, "r+b"))
    local offset, size = dataChunk (file)
    assert (size == #raw, string.format ("%s holds %d bytes, the signal %d", path, size, #raw))
    file:seek ("set", offset)
    file:write (raw)
    file:close ()
end

--------------------------------------------------------------------------------

local function sourcePaths (region)
    local paths = {}
    for i = 0, region:to_audioregion ():n_channels () - 1 do
        paths[#paths + 1] = region:source (i):to_filesource ():path ()
    end
    return paths
end

local function findPlugin (track)
    for i = 0, 32 do
        local processor = track:nth_plugin (i)
        if processor:isnil () then
            break
        end
        if processor:display_name () == "Dorvik 2" or processor:name () == "Dorvik 2" then
            return processor
        end
    end
    error ("no Dorvik 2 on the track")
end

-- The plug-in's host parameters as Ardour's automation controls, by the
-- name the plug-in gives them.
local function controls (processor)
    local found = {}
    local automatable = processor:to_automatable ()
    for parameter in automatable:all_automatable_params ():iter () do
        local control = automatable:automation_control (parameter, false)
        if not control:isnil () then
            found[control:desc ().label] = control
        end
    end
    return found
end

local function reportControls (processor, when)
    local automatable = processor:to_automatable ()
    for parameter in automatable:all_automatable_params ():iter () do
        local control = automatable:automation_control (parameter, false)
        if not control:isnil () then
            local desc = control:desc ()
            print (string.format ("PARAM\t%s\t%s\t%s\t%.9g\t%.9g\t%.9g\t%.9g\t%d\t%d\t%d\t%d", when, desc.label,
                                  control:name (), control:get_value (), desc.normal, desc.lower, desc.upper,
                                  desc.toggled and 1 or 0, desc.rangesteps, desc.enumeration and 1 or 0,
                                  desc.integer_step and 1 or 0))
        end
    end
end

local function readingOf (processor, label)
    local insert = processor:to_insert ()
    local plugin = insert:plugin (0)
    for i = 0, plugin:parameter_count () - 1 do
        local id = plugin:nth_parameter (i, false)
        if plugin:parameter_label (id) == label then
            return ARDOUR.LuaAPI.get_plugin_insert_param (insert, i, false)
        end
    end
    error ("no reading " .. label)
end

-- The plug-in's outputs as Ardour reads them (an LV2's output control
-- ports; Ardour's own latency output aside).
local function reportReadings (processor, when)
    local insert = processor:to_insert ()
    local plugin = insert:plugin (0)
    for i = 0, plugin:parameter_count () - 1 do
        local id = plugin:nth_parameter (i, false)
        if plugin:parameter_is_control (id) and not plugin:parameter_is_input (id) then
            local value = ARDOUR.LuaAPI.get_plugin_insert_param (insert, i, false)
            print (string.format ("READING\t%s\t%s\t%.9g", when, plugin:parameter_label (id), value))
        end
    end
end

local function set (processor, label, value)
    local control = assert (controls (processor)[label], "no control named " .. label)
    control:set_value (toHost (label, value), PBD.GroupControlDisposition.NoGroup)
end

local function bounceThrough (track, processor, length, name)
    return track:bounce_range (0, length, ARDOUR.InterThreadInfo (), processor, true, name)
end

-- The plug-in takes a new gain over on its message thread; until then the
-- audio keeps the old one. A short render tells when the new one is heard.
local function waitForGain (track, processor, length, gainDb, input)
    local factor = 10.0 ^ (gainDb / 20.0)
    local probeLength = math.min (length, 4800)
    local deadline = os.time () + 20
    local tries = 0
    while true do
        tries = tries + 1
        local probe = bounceThrough (track, processor, probeLength, "probe")
        local heard = true
        for channel, path in ipairs (sourcePaths (probe)) do
            local out = readSamples (path)
            for i = 1, probeLength do
                local expected = input[channel][i] * factor
                if math.abs (out[i] - expected) > 0.0012 * math.abs (expected) + 1e-9 then
                    heard = false
                    break
                end
            end
        end
        probe = nil
        if heard then
            return tries
        end
        assert (os.time () < deadline, string.format ("the plug-in's output never reached %.2f dB", gainDb))
        sleep (0.02)
    end
end

local function render (track, processor, length, case, gainDb, input, aroundBounce)
    local tries = waitForGain (track, processor, length, gainDb, input)
    if aroundBounce then
        aroundBounce.before ()
    end
    local region = bounceThrough (track, processor, length, case)
    if aroundBounce then
        aroundBounce.after ()
    end
    local paths = sourcePaths (region)
    print (string.format ("RENDER\t%s\t%d\t%s\t%s", case, tries, paths[1], paths[2]))
end

local function trackNamed (session, trackName)
    local route = session:route_by_name (trackName)
    assert (not route:isnil (), "no track " .. trackName)
    return route:to_track ()
end

--------------------------------------------------------------------------------

-- A new session with a stereo track named "signal" playing the raw float
-- samples given, and the paths of its sources.
local function sessionWithSignal (signalL, signalR)
    local session = create_session (folder, name, rate)
    assert (session, "cannot create a session in " .. folder)
    assert (session:nominal_sample_rate () == rate)

    local tracks = session:new_audio_track (2, 2, nil, 1, "signal", ARDOUR.PresentationInfo.max_order,
                                            ARDOUR.TrackMode.Normal, true)
    assert (tracks:size () == 1)
    tracks = nil
    -- The list's front() is a reference into the list, which the garbage
    -- collector may free under it.
    local track = trackNamed (session, "signal")

    local length = assert (io.open (signalL, "rb")):seek ("end") // 4
    local silent = track:bounce_range (0, length, ARDOUR.InterThreadInfo (), track:main_outs (), false, "signal")
    assert (not silent:isnil () and silent:length ():samples () == length)
    local paths = sourcePaths (silent)
    assert (#paths == 2, "the signal region has " .. #paths .. " channels")
    writeSignal (paths[1], signalL)
    writeSignal (paths[2], signalR)
    -- A region fades in and out by default: the bounce would hear the fades.
    silent:to_audioregion ():set_fade_in_active (false)
    silent:to_audioregion ():set_fade_out_active (false)
    track:playlist ():add_region (silent, Temporal.timepos_t (0), 1, false, 0, 0, false)
    silent = nil
    print (string.format ("SIGNAL\t%s\t%s", paths[1], paths[2]))
    return session, track, length, paths
end

local function insertPlugin (session, track, index)
    local processor = ARDOUR.LuaAPI.new_plugin (session, "Dorvik 2", pluginType, "")
    assert (not processor:isnil (), "Ardour does not know the " .. format .. " plug-in")
    assert (track:add_processor_by_index (processor, index, nil, true) == 0, "the plug-in was not inserted")
    return processor
end

local function create (signalL, signalR)
    local session, track, length, paths = sessionWithSignal (signalL, signalR)
    local input = { readSamples (paths[1]), readSamples (paths[2]) }

    local processor = insertPlugin (session, track, 0)
    reportControls (processor, "inserted")

    set (processor, "Adjustment gain", 0.0)
    set (processor, "Enable adjustment gain", 1.0)
    render (track, processor, length, "unity", 0.0, input)

    set (processor, "Adjustment gain", 6.0)
    set (processor, "Enable adjustment gain", 0.0)
    render (track, processor, length, "off", 0.0, input)

    set (processor, "Adjustment target", -23.0)
    set (processor, "Enable adjustment gain", 1.0)
    set (processor, "Sync group", 3)
    render (track, processor, length, "plus6", 6.0, input)
    reportControls (processor, "set")

    assert (session:save_state ("", false, false, false, false, false) == 0, "the session was not saved")
    print (string.format ("SAVED\t%s", session:path ()))

    processor = nil
    track = nil
    input = nil
end

local function reload ()
    local session = load_session (folder, name)
    assert (session, "cannot load the session " .. name .. " in " .. folder)

    local track = trackNamed (session, "signal")
    local paths
    for region in track:playlist ():region_list ():iter () do
        paths = sourcePaths (region)
    end
    assert (paths, "the track has no region")
    local input = { readSamples (paths[1]), readSamples (paths[2]) }
    local length = #input[1]

    -- Between renders the track plays what it is given: from disk, with the
    -- transport stopped, silence, which the meter's gate leaves out; the
    -- Dummy backend's inputs would be measured too.
    track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorDisk, PBD.GroupControlDisposition.NoGroup)

    local processor = findPlugin (track)
    reportControls (processor, "reloaded")

    -- The LV2's readings are compared with the render's own. Ardour runs the
    -- plug-in on silence between renders; paused (which the audio path takes
    -- with the block) and reset, the meter measures the final render only,
    -- with what silence Ardour's bounce itself puts around it.
    local measureRenderOnly = nil
    if format == "lv2" then
        set (processor, "Pause", 1)
        set (processor, "Reset", 1)
        local deadline = os.time () + 20
        while readingOf (processor, "Integrated loudness") > -119.5 do
            assert (os.time () < deadline, "the reset never reached the readings")
            sleep (0.02)
        end
        set (processor, "Reset", 0)
        measureRenderOnly = {
            before = function () set (processor, "Pause", 0) end,
            after = function () set (processor, "Pause", 1) end,
        }
    end

    render (track, processor, length, "reloaded", 6.0, input, measureRenderOnly)
    reportReadings (processor, "reloaded")
    if format == "lv2" then
        -- Ardour hands a control's value to the plug-in with its next cycle,
        -- and saves the plug-in's own state as it is: saved at once, it
        -- would still be paused. Unpaused on silence, the momentary reading
        -- falls to its floor, which shows that the plug-in took it.
        set (processor, "Pause", 0)
        local deadline = os.time () + 20
        while readingOf (processor, "Momentary loudness") > -119.5 do
            assert (os.time () < deadline, "the plug-in never took the pause off")
            sleep (0.02)
        end
    end

    assert (session:save_state ("reloaded", false, false, false, false, false) == 0, "the session was not saved")
    print (string.format ("SAVED\t%s", session:path ()))

    processor = nil
    track = nil
    input = nil
end

-- Two instances, so that one can go while the other's window stays open.
local function forTheWindow (signalL, signalR)
    local session, track = sessionWithSignal (signalL, signalR)
    insertPlugin (session, track, 0)
    insertPlugin (session, track, 1)
    assert (session:save_state ("", false, false, false, false, false) == 0, "the session was not saved")
    print (string.format ("SAVED\t%s", session:path ()))
    track = nil
end

local ok, failure = pcall (function ()
    if mode == "create" then
        create (arg[5], arg[6])
    elseif mode == "gui" then
        forTheWindow (arg[5], arg[6])
    else
        reload ()
    end
end)

-- Lua references to routes outlive close_session() and then read freed
-- memory: all of them go before the session does.
collectgarbage ()
collectgarbage ()
close_session ()

if not ok then
    io.stderr:write ("ardour_session.lua: " .. tostring (failure) .. "\n")
    os.exit (1)
end
print ("DONE")
