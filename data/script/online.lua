-- Online play: every game shows the other players' heroes, moved by the
-- states their games send; the host's game (client 0) runs the enemies,
-- the others show mirrors of them whose hits go back to the host. What a
-- game has heard of the session (its own client id, the other players,
-- their names, the host's enemies) is kept across scenes, so the level can
-- be left for the title and entered again. When the host leaves, the
-- relay server ends the session: the others forget it and play alone. So
-- does every game whose connection to the relay server ends.
local Z = ...
local action, ai, commands, machine, widget = Z.action, Z.ai, Z.commands, Z.machine, Z.widget
local cast, log = Z.cast, Z.log

local online = {}

-- Mail types of the relay.
local CONNECT, LEAVE, LOAD_PLAYER, UNLOAD_PLAYER, LOAD_ENEMY, UNLOAD_ENEMY, HANDLE_NAME = 0, 2, 5, 6, 8, 9, 11
-- The host's client id: the relay server ends when she leaves.
local HOST = 0

local function roster()
    local net = Z.online
    net.roster = net.roster or {players = {}, names = {}, enemies = {}}
    return net.roster
end

-- Where a hero of client `id` starts: the host at the level's start, the
-- others in rows beside her.
local SIDE = {1.6, -1.6, 3.2, -3.2, 4.8, -4.8}
function online.spot(id)
    local start = Z.level.START
    if not id or id <= 0 then return start.x, start.y end
    local k = id - 1
    return start.x - 1.5 + 1.5 * math.floor(k / #SIDE), start.y + SIDE[k % #SIDE + 1]
end

-- The font of the handle names over the other players' heroes.
local NAME_FONT, NAME_SIZE = "font/ipag.ttf", 20

-- A character drawn with its figure, moved by the states another game
-- sends: its body (`body`), its clock and input (the remote timer), and
-- more commands.
local function remote(m, name, body, ...)
    local timer = ai.createRemoteTimer()
    local skin = cast.skinOf(name)
    machine.setCommandToMachine(m, cast.listOf {body, timer, skin, commands.addZRotation(skin), ...})
    return m, timer
end

-- A mirror of the host's enemy `id` of the kind `name`, and its remote
-- timer (for the receiver). It has a body of its own, so blows find it,
-- and the kind's status, so a hit on it weighs what it would on the host;
-- every hit goes to the host, and calls onHit. When the host's enemy
-- swings, so does the mirror: its blow (with `effects`) lands on this
-- game's hero.
function online.mirror(client, name, id, effects, onHit)
    local k = cast.ENEMIES[name]
    local m = cast.enemyMachine(name, id)
    local _, timer = remote(m, name, commands.createCharacterController(k.width, k.height, m),
                            ai.createAttackMailSender(client),
                            commands.createCollisionEventProvider(commands.createLuaCallbackCommand(onHit)),
                            cast.mirrorMoves(name, effects))
    return m, timer
end

-- The hero of another game, and her remote timer (for the receiver). She
-- has a status, so this game's enemies go for her too: their blows land
-- in her own game, where her mirrors of them swing as they do.
function online.otherHero()
    return remote(cast.otherHero(), "hero", ai.createRemoteController(0.6, 1.8))
end

-- The receiver of a scene, which it returns: it notes every mail in the
-- roster and tells `on` (a table of functions, all optional) what
-- changed: id(own id), join(from), leave(from), name(from), enemy(id),
-- gone(id), and over(lost, hosting, unanswered) once the session is over,
-- because the host has left or (lost) because the connection has ended;
-- hosting: this game was the host's; unanswered: no relay server greeted
-- it. This game is offline then (Z.online is nil), and the roster gone
-- with it.
function online.listen(scene, on)
    local net, r = Z.online, roster()
    local function tell(what, ...) if on[what] then on[what](...) end end
    -- A text mail comes with its text third; a loaded enemy with its
    -- kind's name and then its id, an unloaded one with its id third.
    local receiver = ai.createMailReceiver(net.client, net.mails, function(kind, from, ...)
        if Z.online ~= net then
            return  -- the session is over
        elseif kind == LEAVE and (from == net.id or from == -1 or from == HOST) then
            -- The relay server never sends a game its own leave: the
            -- receiver tells it first when the connection ends, as -1 when
            -- it ended before the relay server greeted this game (no relay
            -- server there, or one that never answered).
            local lost, unanswered = from == net.id or from == -1, from == -1
            Z.online = nil
            log(unanswered and "no relay server answered" or
                lost and "the connection to the relay server is lost" or "the host has left")
            tell("over", lost, net.id == HOST, unanswered)
        elseif kind == CONNECT then
            net.id = from
            log("online as client " .. from)
            tell("id", from)
        elseif kind == LOAD_PLAYER and not r.players[from] then
            r.players[from] = true
            tell("join", from)
        elseif kind == HANDLE_NAME then
            -- The relay may hand a late joiner the name before the player.
            local name = ...
            r.names[from] = name
            tell("name", from)
        elseif (kind == LEAVE or kind == UNLOAD_PLAYER) and r.players[from] then
            r.players[from] = nil
            tell("leave", from)
        elseif kind == LOAD_ENEMY then
            local name, id = ...
            if id and not r.enemies[id] then
                r.enemies[id] = cast.ENEMIES[name] and name or "imp"
                tell("enemy", id)
            end
        elseif kind == UNLOAD_ENEMY then
            local id = ...
            if r.enemies[id] then
                r.enemies[id] = nil
                tell("gone", id)
            end
        end
    end)
    commands.addChild(scene, receiver)
    return receiver
end

-- The other players leave this game's hero out while it is away from the
-- level (on the title).
function online.away()
    ai.sendMail(Z.online.client, UNLOAD_PLAYER, "hero")
end

-- The online part of the level `scene` (its effects `fx`): the other
-- players, the mirrors of the host's enemies (in a joiner's game) or the
-- enemy launcher (in the host's), and this game's hero announced.
-- `place(x, y)` puts the hero on her start; `over(lost, hosting,
-- unanswered)` comes
-- when the session is over (as online.listen tells it), after every other
-- player and mirror has left the field.
-- online.players holds the other players' heroes by client id.
function online.join(scene, fx, launcher, place, over)
    local net, r = Z.online, roster()
    local client = net.client
    local players, enemies = {}, {}
    online.players = players
    local receiver
    local function showName(from)
        if players[from] and r.names[from] then
            local name = widget.createFontWidget(Z.font(NAME_SIZE, NAME_FONT), r.names[from], Z.INK)
            widget.showHandleName(players[from], name)
            log("remote player " .. from .. " is " .. r.names[from])
        end
    end
    local function join(from)
        local m, timer = online.otherHero()
        action.addPlayer(scene, m)
        ai.addUpdaterToReceiver(receiver, timer, from, true)
        players[from] = m
        log("remote player " .. from .. " joined")
        showName(from)
    end
    local function mirror(id)
        if net.id == 0 then return end
        local kind = r.enemies[id]
        local m, timer = online.mirror(client, kind, id, fx, function() log("hit mirrored enemy " .. id) end)
        action.addEnemy(scene, m)
        ai.addUpdaterToReceiver(receiver, timer, id, false)
        enemies[id] = m
        log("mirrored enemy " .. id .. " " .. kind)
    end
    local function ours(id)
        place(online.spot(id))
        if id == 0 and launcher then commands.addChild(scene, launcher) end
    end
    -- Takes the remote character `id` of `nodes` off the field; whether
    -- there was one.
    local function drop(nodes, id, player)
        if not nodes[id] then return false end
        ai.removeUpdaterFromReceiver(receiver, id, player)
        action.terminate(nodes[id])
        nodes[id] = nil
        return true
    end
    receiver = online.listen(scene, {
        id = ours,
        join = join,
        name = showName,
        leave = function(from)
            if drop(players, from, true) then log("remote player " .. from .. " left") end
        end,
        enemy = mirror,
        gone = function(id)
            if drop(enemies, id, false) then log("mirrored enemy " .. id .. " gone") end
        end,
        over = function(...)
            for from in pairs(players) do drop(players, from, true) end
            for id in pairs(enemies) do drop(enemies, id, false) end
            over(...)
        end,
    })
    if net.id then ours(net.id) end
    for from in pairs(r.players) do join(from) end
    for id in pairs(r.enemies) do mirror(id) end
    -- Where the other players' heroes are, cell by cell (the level's
    -- cells), and with the trace on, where the mirrors are every 8 frames.
    -- Not a widget: talk waits for the widgets to be gone.
    local cells, frames = {}, 0
    commands.addChild(scene, widget.createLuaAnimator(function(td)
        if not td then return end
        for from, m in pairs(players) do
            local x, y = commands.unpackVector(commands.getPosition(m))
            local cell = Z.level.cellOf(x)
            if cells[from] ~= cell then
                cells[from] = cell
                log(string.format("remote player %d enters cell %d at (%.1f, %.1f)", from, cell, x, y))
            end
        end
        frames = frames + td
        if Z.options.trace and frames >= 8 then
            frames = 0
            for id, m in pairs(enemies) do
                local x, y = commands.unpackVector(commands.getPosition(m))
                log(string.format("trace mirror %d %.2f %.2f life %d", id, x, y, machine.getLifeOf(m)))
            end
        end
        return false
    end))
    -- This game's hero, announced to the others (online.mirrorHero mirrors
    -- her).
    ai.sendMail(client, LOAD_PLAYER, "hero")
    ai.sendMail(client, HANDLE_NAME, net.name)
end

-- The others see `hero` move as this game's hero.
function online.mirrorHero(hero)
    commands.addChild(hero, ai.createUpdateMailSender(Z.online.client, ""))
end

return online
